/*
 * Runs the app as a separate process, once per attempt, and judges what it leaves behind: its
 * exit, a JSON report, pictures and its log. Each test hands expectPasses a function that makes
 * the fixtures and returns a Scenario; attempt launches the app on it and returns the faults as
 * text, empty for a pass. The app goes through the steps on its own, chosen by arguments and
 * environment variables, so a test here is mostly a list of the keys that the report must hold.
 * Whatever must serve the app during its run, or be shared by several runs, is created in the test
 * outside that function.
 */
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "base/FileSystem.h"
#include "base/Path.h"
#include "equalizer/Preset.h"
#include "native/Desktop.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/FileBrowserServer.h"
#include "support/peers/Keyring.h"
#include "support/peers/Nginx.h"
#include "support/peers/ScriptedRenderer.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// How one scenario is started, and what its report must hold.
struct Scenario {
    // attempt puts --report and the report's path in front of these, so a scenario names neither.
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    /// Every one must be in the report and true (or a number other than 0); no other may be.
    std::vector<std::string> checks;
    /// Written beside the report.
    std::vector<std::string> images;
    /// Keys of the report that are no checks, and what they must hold: empty when they hold it, else why not.
    std::map<std::string, std::function<std::string(const json::Value&)>> records;
    /// Lines that the app's log must hold.
    std::vector<std::string> lines;
};

/// Makes the fixtures of one attempt in its folder, and says how to start the scenario on them.
using Prepare = std::function<Scenario(const TempFolder& fixtures)>;

// Counted from the launch, so the time spent making fixtures is not part of it. The 150 s film of
// the playback scenarios is longer than this: a run that must reach its end has to seek there, not
// play it through.
constexpr auto kLongestRun = 120s;

/// Why the attempt failed; empty when it passed.
std::string attempt(const Prepare& prepare) {
    // Both folders are declared before the desktop and the app. Locals are destroyed in reverse
    // order, so on every return, the one for an app that still runs included, the app goes first
    // and the folders that it works in go last.
    const TempFolder fixtures;
    // Kept apart from the fixtures, so that a picture made as a fixture cannot pass for one that
    // the app wrote.
    const TempFolder results;
    Scenario scenario = prepare(fixtures);
    const std::string report = results / "report.json";
    // Put in front, so that the scenario's own arguments keep their order and a file or link stays
    // last.
    scenario.arguments.insert(scenario.arguments.begin(), {"--report", report});

    const Desktop desktop;
    Peer app = desktop.launch(scenario.arguments, scenario.environment);
    // The scenario has to quit the app itself; nothing here asks it to. A run that hangs ends the
    // attempt at this limit with the log so far, instead of blocking in Wait below.
    if (!Eventually([&] { return !app.process().Running(); }, kLongestRun)) {
        return "the app did not end by itself:\n" + app.Log();
    }
    // An app that ended with an error fails the attempt even if it wrote a full report first.
    if (const Result<void> exit = app.process().Wait(); !exit) {
        return exit.error().text() + ":\n" + app.Log();
    }
    // Listed once, after the app has ended, and used for the report here and for the pictures
    // below.
    const std::vector<std::string> written = results.Names();
    if (std::ranges::count(written, "report.json") == 0) {
        return "no report:\n" + app.Log();
    }
    const auto parsed = json::Parse(results.Read("report.json"));
    // A valid JSON array or number is refused as well: the lookups by key and the walk over the
    // members below need an object.
    if (!parsed || !parsed->Get<json::Object>()) {
        return "the report is no JSON object:\n" + results.Read("report.json");
    }
    // From here on faults are collected instead of returned at the first one, so a single run
    // names everything that is wrong with it.
    std::string faults;
    for (const std::string& name : scenario.checks) {
        // A key that holds null counts as missing, the same as one that is not there.
        const json::Value& value = (*parsed)[name];
        if (value.IsNull()) {
            // Numbers count as checks too: true, 1 and 0.5 pass, while 0 fails. This lets a
            // measured value such as a width or a count of entries stand among the checks when it
            // is enough that it is not 0.
            faults += "missing check " + name + "\n";
        } else if (!value.IsTrue() && value.Number() == 0) {
            faults += "failed check " + name + "\n";
        }
    }
    // Each inspector is called whether or not the report has its key, so a record that the app
    // left out must be refused by the inspector itself.
    for (const auto& [name, inspect] : scenario.records) {
        if (const std::string fault = inspect((*parsed)[name]); !fault.empty()) {
            faults += name + ": " + fault + "\n";
        }
    }
    // The reverse comparison: a key that the scenario does not name is a fault, even when it is
    // true. A check added to the app's report therefore fails its scenario until it is listed
    // here, and one cannot drop out of the lists unnoticed.
    for (const json::Member& member : parsed->Get<json::Object>()->members()) {
        if (std::ranges::count(scenario.checks, member.key) == 0 && !scenario.records.contains(member.key)) {
            faults += "unexpected check " + member.key + "\n";
        }
    }
    for (const std::string& image : scenario.images) {
        if (std::ranges::count(written, image) == 0) {
            faults += "no image " + image + "\n";
        }
    }
    const std::string log = app.Log();
    for (const std::string& line : scenario.lines) {
        // The line break is part of the search, so the text must reach the end of its line:
        // "text_length=2" is not found in "text_length=23". The start is not tied to the start of
        // a line, which leaves room for a prefix.
        if (log.find(line + "\n") == std::string::npos) {
            faults += "no line \"" + line + "\" in the log\n";
        }
    }
    // The report and the log are added once, after the faults, as the reason for a failed check is
    // more likely to be found there than in its name.
    return faults.empty() ? "" : faults + "report:\n" + results.Read("report.json") + "\nlog:\n" + log;
}

/// Runs the scenario as often as it may be tried, and says why the last attempt failed.
void expectPasses(const Prepare& prepare) {
    const char* allowed = std::getenv("TOVREL_SCENARIO_ATTEMPTS");
    // Unset means one attempt. atoi gives 0 for text that is no number, and max raises that and
    // negative values to 1, so the scenario runs at least once: "3" gives 3 attempts, "many" and
    // "-2" give 1.
    const int attempts = allowed ? std::max(std::atoi(allowed), 1) : 1;
    std::string fault;
    for (int tried = 1; tried <= attempts; ++tried) {
        // prepare is called anew for each attempt and gets a fresh fixtures folder. State that a
        // test keeps outside of it is carried over to the next attempt, so prepare must reset
        // whatever a failed run may have changed there.
        fault = attempt(prepare);
        if (fault.empty()) {
            return;
        }
        // The last failure is not printed here, since it becomes the test's failure below.
        if (tried < attempts) {
            std::printf("Attempt %d of %d failed, trying again:\n%s\n", tried, attempts, fault.c_str());
            // Output to a pipe or file is buffered; without the flush the message could stay
            // unseen during the next attempt, or be lost if this process died in it.
            std::fflush(stdout);
        }
    }
    // This records a failure without ending the test, so a test that calls expectPasses twice goes
    // on to its second scenario after the first has failed.
    ADD_FAILURE() << fault;
}

// No file, folder or link is passed: the app starts with nothing but the report's path and shows
// the window that a user gets without opening anything.
TEST(Scenario, EmptyWindow) {
    expectPasses([](const TempFolder&) {
        return Scenario{
            .environment = {{"TOVREL_SMOKE_EMPTY_WINDOW", "1"}},
            .checks = {"empty_launch_shows_browser", "content_fills_below_toolbar", "welcome_is_visible",
                       "playback_controls_reachable", "toolbar_buttons_reachable", "roomier_titlebar",
                       "toolbar_right_padding", "empty_browser_toggle_restores_content"},
            .images = {"empty-window.png"},
        };
    });
}

TEST(Scenario, Search) {
    expectPasses([](const TempFolder& fixtures) {
        // Two names share a word, one in the opened folder and one in a folder below it, and the
        // third lacks it. A search for that word can thus tell a filter on the folder alone, with
        // one hit, from one that includes descendants, with two.
        for (const char* name : {"Holiday Root.mp4", "Meadow.mp4", "Season 1/Holiday Nested.mp4"}) {
            MakeVideo(fixtures / name, {.seconds = 4});
        }
        // The folder itself is the argument here, not a video in it.
        return Scenario{
            .arguments = {fixtures.path()},
            .environment = {{"TOVREL_SMOKE_SEARCH", "1"}},
            .checks = {"initial_folder_listed", "unified_titlebar", "brand_beside_window_buttons",
                       "toolbar_buttons_clickable", "toolbar_fits_minimum_width", "magnifier_reveals_search",
                       "controls_do_not_overlap", "navigation_buttons_match_bottom_controls",
                       "typing_filters_literal_ignoring_case", "tree_toggle_includes_descendants",
                       "search_results_receive_previews", "recursive_result_shows_parent", "recursive_result_plays",
                       "filename_visible_in_titlebar", "editing_arrow_does_not_seek", "escape_restores_folder",
                       "command_w_requested", "command_w_closes_window", "command_w_uses_graceful_shutdown"},
            .images = {"top-bar.png", "top-bar-narrow.png", "search-controls.png", "bottom-bar.png"},
        };
    });
}

// The expected ratios are those of the two pictures: 1.777778 is 16/9 and 1.333333 is 120/90. The
// first video takes the default size of MakeVideo, so that default has to stay 16:9, or the
// expected ratio has to change with it. The two shapes must differ for a window that fits the
// second file to be told from one that kept the first one's shape.
TEST(Scenario, Aspect) {
    expectPasses([](const TempFolder& fixtures) {
        return Scenario{
            .arguments = {MakeVideo(fixtures / "wide.mkv", {.seconds = 6})},
            .environment = {{"TOVREL_SMOKE_ASPECT", "1"},
                            {"TOVREL_EXPECT_ASPECT", "1.777778"},
                            {"TOVREL_ASPECT_NEXT_FILE", MakeVideo(fixtures / "narrow.mkv", {.size = "120x90"})},
                            {"TOVREL_ASPECT_NEXT_RATIO", "1.333333"}},
            .checks = {"loaded", "display_aspect", "direct_open_fits", "fits_screen", "initial_frame_saved",
                       "expanded_on_screen", "saved_sidebar_width_restored", "expanded_video_fits", "collapse_fits",
                       "collapse_keeps_picture_width", "manual_resize_is_preserved", "finder_open_in_fullscreen",
                       "fullscreen_exit_fits_new_video", "final_frame_saved"},
            .images = {"initial.png", "playback.png"},
        };
    });
}

TEST(Scenario, Handoff) {
    REQUIRE_LAN();  // the back end serves the receiver on the local network
    // Both containers must give the same checks. Each has its own round of attempts, and the
    // second is run even when the first has failed.
    for (const char* name : {"film.mp4", "film.mkv"}) {
        expectPasses([name](const TempFolder& fixtures) {
            return Scenario{
                .arguments = {MakeVideo(fixtures / name, {.seconds = 30})},
                .environment = {{"TOVREL_SMOKE_HANDOFF", "1"}},
                .checks = {"loaded", "local_position_ready", "output_menu_has_airplay_and_speakers",
                           "picker_click_does_not_seek", "handoff_keeps_media_position", "handoff_keeps_pause",
                           "elapsed_time_is_media_time", "movie_metadata_has_duration", "now_playing_media_type",
                           "audio_waveform_visible_on_airplay", "resume_continues_same_scene",
                           "return_to_mac_keeps_position", "return_clears_metadata",
                           "audio_waveform_visible_after_return"},
            };
        });
    }
}

TEST(Scenario, AirPlayEqualizer) {
    // Stands before any fixture is made, as the handoff in this scenario needs the local network
    // as well.
    REQUIRE_LAN();
    expectPasses([](const TempFolder& fixtures) {
        // The equalizer that a former run saved, which yields a filter.
        const equalizer::Settings saved{.enabled = true, .preamp = -3, .points = {{equalizer::Kind::Bell, 1000, 6, 1}}};
        // Written into the folder that is passed as --data-dir, and before the app starts, as the
        // first equalizer check is about settings that are already saved. Since the folder is new
        // in each attempt, changes that a failed run made to the equalizer do not reach the next
        // one.
        Must(equalizer::Save(fixtures / ".tovrel-eq", saved));
        return Scenario{
            .arguments = {"--data-dir", fixtures.path(), MakeVideo(fixtures / "film.mp4", {.seconds = 40})},
            .environment = {{"TOVREL_SMOKE_AIRPLAY_EQ", "1"}},
            .checks = {"no_ui_errors", "loaded", "saved_eq_applied_before_handoff", "eq_change_replaces_stream",
                       "replacement_keeps_player_and_pause", "replacement_keeps_media_time",
                       "bypass_replaces_processed_audio", "audio_bypass_returns_to_direct_stream",
                       "replacement_resumes_playback", "return_to_mac_preserves_position",
                       "bypassed_local_audio_has_no_eq"},
        };
    });
}

TEST(Scenario, Equalizer) {
    // The second run reads what the first one saved, so both share one home.
    const TempFolder home;
    // The preset and the song lie beside the app's data folder, not in it, so clearing that folder
    // between attempts leaves the song in place.
    const std::string preset = home / "preset.tovrel-eq";
    const std::string song = MakeAudio(home / "song.wav", 60);
    // The checks that both runs report, as each starts by opening the equalizer. Each list below
    // is a copy of these with the checks of its own run added.
    const std::vector<std::string> opened = {"no_ui_errors", "audio_loaded", "equalizer_hidden_on_launch",
                                             "view_menu_opens_equalizer",
                                             "opening_local_eq_never_prepares_external_audio"};
    std::vector<std::string> edited = opened;
    edited.insert(
        edited.end(),
        {"drag_previews_curve_without_changing_sound", "drag_curve_exceeds_old_twenty_hz_limit",
         "smooth_preview_keeps_audio_unchanged", "release_applies_previewed_sound", "drag_from_baseline_creates_bands",
         "shift_drag_widens_without_moving_band", "click_cycles_filter_shape", "bands_reach_real_audio_filter",
         "local_eq_edits_keep_external_outputs_idle", "per_band_and_combined_curves", "preset_saved",
         "bypass_removes_processing", "reset_clears_bands", "preset_load_restores_sound_and_bands",
         "playback_continues_after_edits", "closing_equalizer_keeps_player_open",
         "unused_airplay_preparation_cancelled_for_local_eq"});
    std::vector<std::string> restored = opened;
    restored.push_back("settings_survive_restart");

    expectPasses([&](const TempFolder&) {
        // Removes what a failed attempt saved, so that each attempt of the first run starts with
        // no settings. The result is ignored because on the first attempt there is no such folder
        // yet.
        std::ignore = RemoveAll(home / "data");
        return Scenario{
            .arguments = {"--data-dir", home / "data", song},
            .environment = {{"TOVREL_SMOKE_EQUALIZER", "1"}, {"TOVREL_EQ_PRESET", preset}},
            .checks = edited,
            .images = {"equalizer.png"},
        };
    });
    // Must come after the run above and must not clear the data folder: the settings in it are
    // what this run is about. The value "restore" in place of "1" selects the other half of the
    // scenario, which gets no preset path, so the bands can come from the saved data alone.
    expectPasses([&](const TempFolder&) {
        return Scenario{
            .arguments = {"--data-dir", home / "data", song},
            .environment = {{"TOVREL_SMOKE_EQUALIZER", "restore"}},
            .checks = restored,
            .images = {"equalizer.png"},
        };
    });
}

/// Every clip of the scenario saved, in its order and format, as a file that is there and not empty.
std::string sixClipsSaved(const json::Value& events) {
    // In the order of saving. The scenario's checks count five saves while the app runs, and the
    // sixth clip is the one that quitting has to wait for.
    const std::vector<std::string> formats = {"mp4", "gif", "mp4", "gif", "mp4", "mp4"};
    std::vector<std::string> saved;
    std::string faults;
    for (const json::Value& event : events.Elements()) {
        // Events of other states are passed over, so a clip that was started but never saved shows
        // as a missing entry in the comparison below.
        if (event["state"].Text() != "saved") {
            continue;
        }
        const std::string path = event["path"].Text();
        // "clip.gif" gives "gif". Without a dot rfind returns npos, which wraps to 0 when 1 is
        // added, so the whole path is kept and compared as if it were the format.
        saved.push_back(path.substr(path.rfind('.') + 1));
        // attempt calls this after the app has ended, so the files are seen as they were left, the
        // clip saved while quitting included. An empty file counts as missing.
        if (const auto facts = Stat(path); !facts || facts->size == 0) {
            faults += "no clip at " + path + "; ";
        }
    }
    // Compares number and order at once. Six clips in the wrong order fail too, and then the
    // message gives 6 as the count, so the fault lies in the order and not in the number.
    if (saved != formats) {
        faults += "saved " + std::to_string(saved.size()) + " clips, not MP4, GIF, MP4, GIF, MP4, MP4; ";
    }
    return faults;
}

TEST(Scenario, Recording) {
    expectPasses([](const TempFolder& fixtures) {
        // Playback runs on while each clip is saved: the film must outlast the first three saves on a busy machine.
        const std::string video =
            MakeVideo(fixtures / "clip source.mp4", {.seconds = 40, .size = "320x180", .rate = 25});
        // The list of events is a record and not a check, as it is neither true nor a number.
        // Naming it there also keeps it from being reported as an unexpected check.
        return Scenario{
            .arguments = {video},
            .environment = {{"TOVREL_SMOKE_RECORDING", "1"}},
            .checks = {"loaded",
                       "r_starts_video_and_ignores_repeat",
                       "pause_keeps_recording_without_extra_time",
                       "indicator_stays_visible_without_chrome",
                       "r_stops_video",
                       "saved_1",
                       "mp4_saved",
                       "shift_r_starts_gif",
                       "r_stops_gif",
                       "saved_2",
                       "gif_saved",
                       "seek_finishes_recording",
                       "saved_3",
                       "saved_4",
                       "eof_saves_recording",
                       "saved_5",
                       "file_change_saves_old_clip",
                       "playback_keeps_running",
                       "quit_waited_for_export",
                       "quit_saved_recording"},
            .records = {{"events", sixClipsSaved}},
        };
    });
}

/// The checks of the chrome scenario that every launch target has.
const std::vector<std::string> kChromeChecks = {"arrow_seek_is_quiet",
                                                "chrome_fade_reveals_instantly",
                                                "chrome_fades_on_short_timer",
                                                "chrome_interrupted_fade_stays_visible",
                                                "command_b_restores_browser",
                                                "compact_idle_hides_all_chrome",
                                                "controls_fit_narrow_window",
                                                "expanded_chrome_stays_visible",
                                                "expanded_hides_title_backdrop",
                                                "fullscreen_hides_controls",
                                                "fullscreen_restores_compact_layout",
                                                "idle_hides_title_backdrop",
                                                "keyboard_reveals_and_resumes",
                                                "minute_back_is_quiet",
                                                "minute_seek_is_quiet",
                                                "mouse_restores_full_controls",
                                                "mouse_reveals_chrome",
                                                "mouse_reveals_thumbnails",
                                                "original_button_sizes_tighter_gaps",
                                                "paused_video_hides_chrome",
                                                "playback_keeps_running",
                                                "repeated_seek_accumulates",
                                                "resilient_icon_toggles_off",
                                                "resilient_icon_toggles_on",
                                                "resize_keeps_video_full_size",
                                                "seek_completion_keeps_thumbnails_hidden",
                                                "slim_controls_no_footer",
                                                "statistics_clear_of_thumbnails",
                                                "statistics_omit_decoder",
                                                "statistics_only_for_online_video",
                                                "statistics_preference_loaded",
                                                "thumbnail_fade_reveals_instantly",
                                                "thumbnail_fades_on_short_timer",
                                                "thumbnail_interrupted_fade_stays_visible",
                                                "thumbnail_shortcut_keeps_previews",
                                                "title_and_buttons_fade",
                                                "title_backdrop_fades",
                                                "title_backdrop_passes_input",
                                                "translucent_controls",
                                                "translucent_title_backdrop",
                                                "video_fills_window"};
// Shared by the local and the online form, like the checks above; a picture that one of them alone
// writes does not belong here, since a missing one is a fault.
const std::vector<std::string> kChromeImages = {"idle.png",          "revealed.png",  "light-title.png",
                                                "expanded-idle.png", "time-seek.png", "narrow-controls.png"};

// The checks on statistics are part of the shared list although this video is a local file: the
// app has to report them as true in this form too.
TEST(Scenario, Chrome) {
    expectPasses([](const TempFolder& fixtures) {
        return Scenario{
            .arguments = {MakeVideo(fixtures / "wide.mp4", {.seconds = 90, .size = "320x180"})},
            .environment = {{"TOVREL_SMOKE_CHROME", "1"}},
            .checks = kChromeChecks,
            .images = kChromeImages,
        };
    });
}

// Online, the statistics show and the buffer-mode button has its third state.
TEST(Scenario, ChromeOnline) {
    const TempFolder site;
    MakeVideo(site / "wide.mp4", {.seconds = 90, .size = "320x180"});
    // Declared after the folder that it serves, and so stopped before that folder is removed. Both
    // are outside the attempts, which all open the same link.
    const Nginx server(site.path());
    std::vector<std::string> checks = kChromeChecks;
    // Added to a copy, not to the shared list: the local form does not report this key and would
    // fail for lack of it, while this form would fail on an unexpected key without it.
    checks.push_back("full_download_mode_is_third_state");
    // Capturing by reference is enough, because expectPasses has finished with the function before
    // it returns.
    expectPasses([&](const TempFolder&) {
        return Scenario{
            .arguments = {server.Url("/wide.mp4")},
            .environment = {{"TOVREL_SMOKE_CHROME", "1"}},
            .checks = checks,
            .images = kChromeImages,
        };
    });
}

TEST(Scenario, Download) {
    const TempFolder site;
    MakeVideo(site / "long.mp4", {.seconds = 30, .size = "320x180"});
    // The video has to be opened by its link: a file given by its path would leave nothing to
    // buffer or download.
    const Nginx server(site.path());
    expectPasses([&](const TempFolder&) {
        return Scenario{
            .arguments = {server.Url("/long.mp4")},
            .environment = {{"TOVREL_SMOKE_DOWNLOAD", "1"}},
            .checks = {"online_video_loaded", "paused_before_download", "first_click_extra_buffering",
                       "download_prevents_idle_sleep", "second_click_full_download", "download_finished_while_paused",
                       "saved_file_exists", "saved_notice_visible", "saved_download_releases_activity",
                       "saved_icon_green", "downloads_menu_available", "third_click_normal_buffering",
                       "completed_copy_retained", "next_video_does_not_download_automatically",
                       "saved_notice_survives_video_change"},
            .images = {"extra-buffering.png", "full-download.png", "download-complete.png"},
        };
    });
}

TEST(Scenario, Playlist) {
    expectPasses([](const TempFolder& fixtures) {
        // The browser lists the media alone, so that its first row is the video.
        Must(MakeFolders(fixtures / "media"));
        // The playlists get a folder of their own for the same reason: a list written beside the
        // media would be one more row in the browser.
        Must(MakeFolders(fixtures / "lists"));
        const std::string video = fixtures / "media/First video.mp4";
        const std::string audio = fixtures / "media/Second audio.flac";
        // The video is made outside the media folder and then copied into it with a title tag, so
        // the untagged one is not listed. Copying the streams adds the tag without encoding them
        // again.
        FFmpeg({"-i", MakeVideo(fixtures / "plain.mp4", {.seconds = 4}), "-c", "copy", "-metadata",
                "title=Playlist Test Video", video});
        // A plain tone with a title and an artist. At 90 s it is far longer than the 4 s video
        // before it in the queue, so the video soon reaches its end, while the audio leaves time
        // for the waveform steps.
        FFmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=16000:duration=90", "-metadata",
                "title=Playlist Test Audio", "-metadata", "artist=Tovrel Test", audio});
        // A playlist from elsewhere with a single entry, the absolute path of the same video. The
        // length of -1 is the usual M3U way to say that it is not known, and the entry's title
        // differs from the tag in the file.
        const std::string other = fixtures.Write("lists/Other.m3u8", "#EXTM3U\n#EXTINF:-1,Old\n" + video + "\n");
        // Other.m3u8 exists before the start, while Saved.m3u8 does not: the app is given its path
        // and has to write it.
        return Scenario{
            .arguments = {fixtures / "media"},
            .environment = {{"TOVREL_SMOKE_PLAYLIST", "1"},
                            {"TOVREL_PLAYLIST_VIDEO", video},
                            {"TOVREL_PLAYLIST_AUDIO", audio},
                            {"TOVREL_PLAYLIST_SAVE", fixtures / "lists/Saved.m3u8"},
                            {"TOVREL_PLAYLIST_OTHER", other}},
            .checks = {"no_ui_errors",
                       "button_splits_sidebar",
                       "playlist_header_controls_fit",
                       "playlist_header_controls_fit_narrow_sidebar",
                       "split_divider_resizes_both_panes",
                       "finder_multi_drop_accepted",
                       "metadata_and_video_thumbnail",
                       "drop_queues_without_interrupting",
                       "hover_details_include_path_tags_encoding",
                       "reorder_drop_accepted",
                       "reorder_preserves_item",
                       "save_panel_starts_in_first_local_file_folder",
                       "playlist_saved",
                       "open_playlist_plays_first",
                       "eof_advances_to_audio",
                       "audio_waveform_visible",
                       "preview_preload_are_icon_buttons",
                       "playhead_centered_at_start",
                       "waveform_click_does_not_seek",
                       "waveform_drag_keeps_head_centered",
                       "waveform_drag_can_return_to_origin",
                       "waveform_drag_seeks",
                       "shift_drag_moves_head_on_fixed_waveform",
                       "shift_drag_seeks_and_recenters",
                       "waveform_scrolls_and_loads_next_section",
                       "audio_waveform_fills_compact_player",
                       "browser_drop_accepted",
                       "browser_drop_appends",
                       "remove_keeps_playback",
                       "new_playlist_button_beside_next",
                       "new_playlist_clears_queue_keeps_playing",
                       "context_menu_has_current_and_new_playlist",
                       "context_add_to_current_playlist",
                       "context_new_playlist_replaces_with_selection",
                       "new_playlist_updates_save_folder",
                       "other_playlist_has_recent_saved_file",
                       "other_playlist_has_browse",
                       "other_playlist_picker_accepts_only_playlists",
                       "recent_playlist_has_separate_remove_button",
                       "recent_playlist_append_keeps_current_queue_playing",
                       "remove_recent_keeps_playlist_file",
                       "browsed_playlist_added_to_recents",
                       "hide_restores_browser_height"},
            .images = {"playlist-video.png", "playlist-waveform.png", "playlist-new.png"},
        };
    });
}

// Neither a file nor an update server is set up, so every state of the panel, the error included,
// has to come from the app's own scenario.
TEST(Scenario, UpdatePanel) {
    expectPasses([](const TempFolder&) {
        return Scenario{
            .environment = {{"TOVREL_SMOKE_UPDATER", "1"}},
            .checks = {"menu_action", "player_ready", "panel_visible", "checking", "download_choice",
                       "download_progress", "restart_choice", "preparing_protected", "error_visible",
                       "close_hides_panel"},
        };
    });
}

TEST(Scenario, Speed) {
    expectPasses([](const TempFolder& fixtures) {
        // The one value that needs more than the rule for checks is kept as a record: as a check,
        // its preset of true would pass although no drag had ever been released.
        return Scenario{
            .arguments = {MakeVideo(fixtures / "long.mkv", {.seconds = 75})},
            .environment = {{"TOVREL_SMOKE_SPEED", "1"}},
            .checks = {"no_ui_errors",
                       "loaded",
                       "default_1x",
                       "audio_pitch_correction",
                       "button_opens_slider",
                       "magnet_1x",
                       "magnet_1.25x",
                       "magnet_1.5x",
                       "magnet_2x",
                       "fractional_button_label_fits",
                       "continuous_between_stops",
                       "lower_limit",
                       "upper_limit",
                       "keyboard_escapes_magnet",
                       "speed_does_not_unpause",
                       "popover_keeps_chrome_visible",
                       "button_closes_popover",
                       "compact_controls_fit",
                       "wide_sidebar_controls_fit",
                       "remote_outputs_show_actual_1x",
                       "local_speed_retained_after_remote",
                       "waveform_tracks_speed",
                       "media_clock_2x",
                       "media_clock_0.5x",
                       "speed_survives_next_file"},
            .images = {"speed-popover.png", "speed-compact.png"},
            // Preset to true, and written as a number at each release of a drag: the preset alone shows nothing.
            .records = {{"audio_changes_only_on_release",
                         [](const json::Value& value) -> std::string {
                             // The type is tested before the number, as true and 1 mean different
                             // things here: true is the untouched preset and fails, 1 passes, and
                             // 0 means that the sound's speed changed while the slider was still
                             // held.
                             if (value.IsTrue()) {
                                 return "no drag of the slider was released";
                             }
                             return value.Number() == 1 ? "" : "the speed changed before a release";
                         }}},
        };
    });
}

TEST(Scenario, SiteSnapshot) {
    expectPasses([](const TempFolder& fixtures) {
        // A second video beside the film, so that the sidebar in the picture lists more than the
        // one that plays.
        MakeVideo(fixtures / "other.mkv", {.seconds = 4});
        // The picture goes to the fixtures folder and not beside the report, so it cannot be
        // listed under images; the check screenshot_saved stands for it. Position, entries and the
        // video's measures are numbers that merely have to differ from 0.
        return Scenario{
            .arguments = {"--snapshot", fixtures / "site.png", MakeVideo(fixtures / "film.mkv", {.seconds = 30})},
            .environment = {{"TOVREL_SITE_SNAPSHOT", "1"}},
            .checks = {"screenshot_saved", "playing", "sidebar_visible", "position", "entries", "aspect_matched",
                       "aspect_matched_while_playing", "video_aspect", "video_width", "video_height"},
        };
    });
}

TEST(Scenario, Interface) {
    expectPasses([](const TempFolder& fixtures) {
        const std::string video = MakeVideo(fixtures / "media/film.mp4", {.seconds = 12});
        // An empty file, there for its name alone: 90 letters without a space and 36 characters
        // more make 126, too long for one row of the sidebar but below the 255 bytes that common
        // file systems allow. The run of letters offers no space to break at.
        fixtures.Write("media/" + std::string(90, 'a') + " with a name that goes on and on.mp4", "");
        // The state of a former run, written to the folder that is passed as --data-dir before the
        // app starts. Two entries let the removal of one be told from the loss of the whole list.
        // Names under .invalid are reserved and never resolve, so no real host can be reached
        // through them.
        fixtures.Write("home/.tovrel.json", R"({"version":2,"hosts":[
            {"protocol":"sftp","host":"kept.invalid","port":22,"user":"me","remember":true},
            {"protocol":"ftp","host":"fixture.invalid","port":21,"user":"me","remember":true}]})");
        return Scenario{
            .arguments = {"--data-dir", fixtures / "home", video},
            .environment = {{"TOVREL_SMOKE_INTERFACE", "1"}},
            .checks = {"initial_compact", "external_file_loaded", "collapsed_geometry", "one_click_restore",
                       "history_removed_without_interrupting_playback", "long_filename_wraps", "resized_sidebar",
                       "compact_fullscreen", "compact_after_fullscreen", "sidebar_width_restored",
                       "playback_still_running"},
            .images = {"collapsed.png", "expanded.png", "narrow.png", "restored.png"},
        };
    });
}

TEST(Scenario, Input) {
    const TempFolder site;
    MakeVideo(site / "link.mp4", {.seconds = 30});
    // The link's site is shared by all attempts, while the two files below are made anew for each,
    // as the scenario drops them on the app and also checks that a drop leaves its source in
    // place.
    const Nginx nginx(site.path());
    expectPasses([&](const TempFolder& fixtures) {
        // The app starts with an empty window, because every file and link is to arrive by drop or
        // paste. The first name has a space and an accented letter, both of which are escaped in a
        // file URL, so a path that is not decoded on the way would not be found. The data folder
        // is kept out of the media folder that the browser lists.
        return Scenario{
            .arguments = {"--data-dir", fixtures / "home"},
            .environment = {{"TOVREL_SMOKE_INPUT", "1"},
                            {"TOVREL_INPUT_FILE", MakeVideo(fixtures / "media/Café first.mp4", {.seconds = 30})},
                            {"TOVREL_INPUT_SECOND_FILE", MakeVideo(fixtures / "media/second.mp4")},
                            {"TOVREL_INPUT_URL", nginx.Url("/link.mp4")}},
            .checks = {"invalid_paste_does_not_open",
                       "invalid_drop_rejected",
                       "cancelled_drag_does_not_open",
                       "drop_never_moves_source",
                       "file_drop_accepted",
                       "file_drop_one_open_collapsed",
                       "file_drop_plays",
                       "file_drop_folder_and_selection",
                       "multiple_file_drop_plays_only_first",
                       "text_editor_owns_paste",
                       "text_paste_does_not_open",
                       "link_paste_responder",
                       "link_paste_one_open_collapsed",
                       "link_paste_plays",
                       "link_paste_folder_and_selection",
                       "file_paste_responder",
                       "file_paste_one_open_collapsed",
                       "file_paste_plays",
                       "file_paste_folder_and_selection",
                       "path_paste_responder",
                       "path_paste_one_open_collapsed",
                       "path_paste_plays",
                       "path_paste_folder_and_selection",
                       "entered_fullscreen_for_drop",
                       "link_drop_fullscreen_accepted",
                       "link_drop_fullscreen_one_open_collapsed",
                       "link_drop_fullscreen_plays",
                       "drop_preserves_fullscreen",
                       "drop_fullscreen_restores_selected_file"},
            .images = {"dropped-file-browser.png"},
        };
    });
}

TEST(Scenario, Speaker) {
    // Lives outside the function that prepares the attempt, since that function returns before the
    // app is launched and the renderer has to answer during the whole run.
    std::optional<ScriptedRenderer> renderer;
    expectPasses([&](const TempFolder& fixtures) {
        // Replaces the renderer of the attempt before, so that answers which a failed run did not
        // use up are gone, and the script below starts from its beginning.
        renderer.emplace();
        // The first search finds nothing, the position comes in fractions of a second, the hand-over's seek fails as
        // it does on media centres that seek only in a track that they have begun to play, and one seek takes its time.
        renderer->Next("/Kitchen", {{"status", 500}});
        // The answer is tied to the exact target: the app must ask for this position to the
        // millisecond to meet the fault. Both scripted positions lie well within the 96 s song.
        renderer->Next("Seek 00:00:12.345", {{"fault", "501"}});
        // Has to outlast the two seconds that the check on the slow seek is named for; with a
        // shorter delay the seek would be over before the kept target could be observed.
        renderer->Next("Seek 00:00:24.500", {{"delay", 3}});
        // The address is read after emplace, as each renderer may have one of its own.
        return Scenario{
            .arguments = {MakeAudio(fixtures / "song.mp3", 96)},
            .environment = {{"TOVREL_SMOKE_UPNP_URL", renderer->Location()}},
            .checks = {"no_ui_errors",
                       "audio_loaded",
                       "dropdown_disabled_during_discovery",
                       "empty_discovery_safe",
                       "null_discovery_safe",
                       "speaker_discovery_in_picker",
                       "paused_speaker_handoff",
                       "waveform_remains_visible",
                       "drag_previews_without_network_seeks",
                       "release_sends_one_seek",
                       "seek_target_updates_immediately",
                       "stale_receiver_state_cannot_rewind_ui",
                       "interface_tick_not_blocked_by_speaker",
                       "slow_seek_keeps_target_after_two_seconds",
                       "speaker_seek",
                       "speaker_plays",
                       "speaker_pause",
                       "speaker_eq_replacement",
                       "speaker_plays_with_eq",
                       "speaker_reset_applies",
                       "speaker_reset_keeps_playing",
                       "return_to_mac",
                       "now_playing_cleared",
                       "speaker_reconnects_after_reset",
                       "speaker_reconnect_plays_without_restart"},
        };
    });
}

/// 150 s of scenes that cut between dark and light every 10 s, with sound, so that every step of the timeline has
/// something to find.
std::string makeFilm(const std::string& file) {
    // FFmpeg does not create the folder of its output file, and callers pass paths such as
    // media/film.mp4 in an empty fixtures folder.
    Must(MakeFolders(path::Dir(file)));
    // The dark colour is the ground, and a light box that fills the picture is drawn over it while
    // t modulo 20 is below 10. So 0 to 10 s is light, 10 to 20 s dark, 20 to 30 s light again,
    // with a cut at every multiple of 10 s from 10 to 140.
    const std::string scenes =
        "color=c=0x202020:s=320x180:r=10:d=150,drawbox=c=0xe0e0e0:t=fill:enable='lt(mod(t,20),10)'";
    // At 10 frames a second, -g 10 puts a key frame at least every second, so a seek never has to
    // decode more than about a second of video to reach its target. The time limit is needed
    // because the sine source has no end of its own.
    FFmpeg({"-f",       "lavfi",   "-i",   scenes,    "-f",      "lavfi",     "-i", "sine=sample_rate=48000",
            "-t",       "150",     "-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
            "-pix_fmt", "yuv420p", "-c:a", "aac",     file});
    // The path is returned so that a call can stand directly in a list of arguments.
    return file;
}

/// A film made as above with its picture laid that many seconds late over its sound, as an editor does without
/// encoding.
std::string makeLateFilm(const std::string& film, const std::string& file, int seconds) {
    const std::string whole = makeFilm(film);
    Must(MakeFolders(path::Dir(file)));
    // The same file is read twice: the sound comes from the first input and the picture from the
    // second, whose times -itsoffset moves, as it applies to the input after it. With 55 s the
    // picture runs from 55 to 150 s and shows the first 95 s of the film. Without -t 150 the file
    // would last 205 s and miss the duration that playback expects.
    FFmpeg({"-i", whole, "-itsoffset", std::to_string(seconds), "-i", whole, "-map", "0:a", "-map", "1:v", "-t", "150",
            "-c", "copy", file});
    return file;
}

/// The main timeline, as every form of opening runs it, with the number of sources that it saves. The report has the
/// same keys in every form: those of the AirPlay steps and of the File Browser form pass in a run without them.
Scenario playback(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                  int savedSources) {
    const std::vector<std::string> checks = {"loaded",
                                             "seek_requested",
                                             "screenshot_saved",
                                             "entered_fullscreen",
                                             "exited_fullscreen",
                                             "video_only_fullscreen",
                                             "renderer",
                                             "thumbnail_click_seek",
                                             "shift_buffered_seek",
                                             "option_minute_forward",
                                             "option_minute_backward",
                                             "detected_scene_forward",
                                             "detected_scene_backward",
                                             "command_option_thumbnail",
                                             "previous_within_two_seconds",
                                             "previous_after_two_seconds",
                                             "eof_keeps_video_loaded",
                                             "replay_after_eof",
                                             "seek_after_eof",
                                             "click_dismisses_previews",
                                             "seek_strip_hidden",
                                             "seek_strip_visible",
                                             "airplay_native_ready",
                                             "airplay_handoff",
                                             "airplay_controls",
                                             "airplay_local_return",
                                             "filebrowser_dialog_submitted",
                                             "filebrowser_folder_opened",
                                             "filebrowser_video_selected"};
    // Makes an inspector for a number within a range, both ends included; equal ends ask for
    // exactly that value.
    const auto number = [](double low, double high) {
        return std::function([low, high](const json::Value& value) -> std::string {
            // The type is tested first, so that a flag or a text is not taken for a number. A
            // whole number and one with a fraction are held as different types, and either is
            // accepted.
            const bool number = value.Get<double>() || value.Get<std::int64_t>();
            if (!number || value.Number() < low || value.Number() > high) {
                return "not a number from " + std::to_string(low) + " to " + std::to_string(high);
            }
            return "";
        });
    };
    // The upper bound of 1e9 stands for no real limit: at least one entry and one thumbnail are
    // asked for. The duration may be off by half a second, as containers round the lengths of
    // their streams. The 12 seek points must all be there, be ready and have a picture, in every
    // form of opening.
    return Scenario{
        .arguments = std::move(arguments),
        .environment = std::move(environment),
        .checks = checks,
        .images = {"playback.png"},
        .records = {{"position", number(0, 150)},
                    {"duration", number(149.5, 150.5)},
                    {"buffered", number(0, 150)},
                    {"hardware_decoder",
                     [](const json::Value& value) -> std::string {
                         // Any text will do, an empty one too, since which decoder is used depends
                         // on the machine.
                         return value.Get<std::string>() ? "" : "not a text";
                     }},
                    {"entries", number(1, 1e9)},
                    {"thumbnails", number(1, 1e9)},
                    {"saved_sources", number(savedSources, savedSources)},
                    {"seek_points", number(12, 12)},
                    {"seek_points_ready", number(12, 12)},
                    {"seek_images", number(12, 12)}},
    };
}

// The plainest form, with a local file and no extra steps. No source is saved for it, whereas the
// forms that open a link expect one.
TEST(Scenario, Playback) {
    expectPasses([](const TempFolder& fixtures) {
        return playback({"--smoke", makeFilm(fixtures / "media/film.mp4")}, {}, 0);
    });
}

// The card that the timeline clicks and those of the previous-card key lie before the first picture, as does the start
// that playing again from the end goes back to. The desktop has no sound device, as many have not.
TEST(Scenario, PlaybackLatePicture) {
    expectPasses([](const TempFolder& fixtures) {
        // The whole film is kept outside the media folder, so that the late one is the only video
        // beside itself in the sidebar. All checks and counts stay those of the ordinary film, so
        // even the seek points before 55 s must get a picture.
        return playback({"--smoke", makeLateFilm(fixtures / "whole.mp4", fixtures / "media/film.mp4", 55)},
                        {{"SDL_AUDIODRIVER", "none"}}, 0);
    });
}

TEST(Scenario, PlaybackUrlDialog) {
    const TempFolder site;
    // Made once, outside the attempts, as encoding 150 s of video need not be repeated for a run
    // that reads it through the server.
    makeFilm(site / "film.mp4");
    const Nginx server(site.path());
    const std::string url = server.Url("/film.mp4");
    expectPasses([&](const TempFolder&) {
        Scenario scenario = playback({"--smoke", url}, {}, 1);
        // The link was typed into the dialog, which was then submitted.
        const std::string typed = std::to_string(url.size());
        // Ties the log to the exact link: both the field and the editor must hold as many
        // characters as the URL has, and the dialog must pass on the same number. The size in
        // bytes can stand for the count of characters as long as the URL is plain ASCII.
        scenario.lines = {"URL dialog editing: field_length=" + typed + " editor_length=" + typed,
                          "URL dialog response=0 text_length=" + typed};
        return scenario;
    });
}

TEST(Scenario, PlaybackFileBrowser) {
    // The first folder holds a folder of its own before the video, which the sidebar passes over.
    const TempFolder served;
    makeFilm(served / "Films/film.mp4");
    Must(MakeFolders(served / "Films/Extras"));
    served.Write("notes.txt", "not a film");
    const FileBrowserServer server(served.path());
    std::string url = server.Url();
    // The user and password go right after the "://", whose 3 characters are skipped: in a URL
    // that starts with http, find gives 4 and the insertion is at 7, before the host.
    url.insert(url.find("://") + 3, "tester:secret@");
    // The profile is saved with its password, which goes to the keyring.
    const Keyring keyring;
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    expectPasses([&](const TempFolder&) {
        // The bus address is passed on by name, so that the app talks to the same session bus as
        // this process. One saved source is expected, as in the dialog form.
        Scenario scenario =
            playback({"--smoke", url}, {{"TOVREL_SMOKE_FILEBROWSER", "1"}, {"DBUS_SESSION_BUS_ADDRESS", bus}}, 1);
        // Asked for besides playback.png. The File Browser checks also pass in runs without these
        // steps, so the picture is the extra result that this form has to deliver.
        scenario.images.push_back("connect.png");
        return scenario;
    });
}

TEST(Scenario, PlaybackAirPlay) {
    REQUIRE_LAN();  // the back end serves the receiver on the local network
    expectPasses([](const TempFolder& fixtures) {
        // Matroska goes to the receiver as a stream that is packaged while it plays, whose frames the server grabs.
        Scenario scenario =
            playback({"--smoke", makeFilm(fixtures / "media/film.mkv")}, {{"TOVREL_SMOKE_AIRPLAY", "1"}}, 0);
        // Here too the checks of the AirPlay steps are in every form's report, and the second
        // picture is what this form has to leave in addition.
        scenario.images.push_back("airplay.png");
        return scenario;
    });
}

}  // namespace
}  // namespace tovrel::native
