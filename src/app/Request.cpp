/*
 * Fills a Request from one JSON action, with a single chain of keys shared by all actions, and
 * returns the outcome of the whole chain from Finish().
 */
#include "app/Request.h"

#include "base/JsonReader.h"

namespace tovrel::app {

// A member added to Request is filled only once it has a line here. The string is the key in the
// JSON and may differ from the member, as `sample_rate` does from `sampleRate`. An optional member
// lets a handler tell an absent value from a default one: `equalizer-set` without `equalizer`
// changes nothing.
Result<void> FromJson(const json::Value& value, Request& request) {
    return json::Reader(value)
        .Read("action", request.action)
        .Read("query", request.query)
        .Read("session", request.session)
        .Read("path", request.path)
        .Read("destination", request.destination)
        .Read("paths", request.paths)
        .Read("config", request.config)
        .Read("text", request.text)
        .Read("recursive", request.recursive)
        .Read("enabled", request.enabled)
        .Read("mode", request.mode)
        .Read("item", request.item)
        .Read("index", request.index)
        .Read("direction", request.direction)
        .Read("loaded", request.loaded)
        .Read("playing", request.playing)
        .Read("position", request.position)
        .Read("duration", request.duration)
        .Read("buffered", request.buffered)
        .Read("sample_rate", request.sampleRate)
        .Read("audio_track", request.audioTrack)
        .Read("format", request.format)
        .Read("output", request.output)
        .Read("sequence", request.sequence)
        .Read("replace", request.replace)
        .Read("equalizer", request.equalizer)
        .Finish();
}

}  // namespace tovrel::app
