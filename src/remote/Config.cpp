/*
 * Converts a connection profile to JSON and back. ToJson and FromJson must use the same keys, so a
 * new field has to be added to both.
 */
#include "remote/Config.h"

#include "base/JsonReader.h"

namespace tovrel::remote {

json::Value ToJson(const Config& config) {
    json::Object object;
    // An empty text leaves its key out altogether, instead of writing an empty string. The fields
    // set directly below are written whatever they hold, so a port of 0 does appear.
    const auto setUnlessEmpty = [&object](std::string_view key, const std::string& text) {
        if (!text.empty()) {
            object.Set(key, text);
        }
    };
    setUnlessEmpty("source", config.source);
    setUnlessEmpty("label", config.label);
    object.Set("protocol", config.protocol);
    object.Set("host", config.host);
    object.Set("port", config.port);
    object.Set("user", config.user);
    setUnlessEmpty("password", config.password);
    object.Set("path", config.path);
    object.Set("remember", config.remember);
    setUnlessEmpty("trust", config.trust);
    return object;
}

Result<void> FromJson(const json::Value& value, Config& config) {
    // The reads are chained on one reader, and Finish gives the result of them all.
    return json::Reader(value)
        .Read("source", config.source)
        .Read("label", config.label)
        .Read("protocol", config.protocol)
        .Read("host", config.host)
        .Read("port", config.port)
        .Read("user", config.user)
        .Read("password", config.password)
        .Read("path", config.path)
        .Read("remember", config.remember)
        .Read("trust", config.trust)
        .Finish();
}

}  // namespace tovrel::remote
