// Spoken-word captions through the whole TemplateService: the render publishes with the
// list of pictures archived as its caption input (the export copies it away from the
// pictures, which it still finds), leaves nothing behind, and a bad transcript is refused
// with the message the page shows.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <ranges>

#include "core/files.h"
#include "core/shutdown.h"
#include "services/provenance/receipt.h"
#include "services/templates/render_fixture.h"

namespace kx::templates {
namespace {

namespace fs = std::filesystem;
using TimedCaptionService = test::RenderFixture;

Json words(std::initializer_list<std::tuple<const char*, double, double>> list) {
  Json out = Json::array();
  for (auto [text, start, end] : list) out.push_back({{"text", text}, {"start", start}, {"end", end}});
  return out;
}

TEST_F(TimedCaptionService, RendersSpokenWordsAndArchivesTheirList) {
  auto rendered = service->Render(request(
      "AnimatedCaption",
      {{"caption", "one two three four five"},
       {"words", words({{"one", 0.1, 0.3}, {"two", 0.35, 0.6}, {"three", 0.7, 0.9}, {"four", 1.0, 1.2}, {"five", 1.3, 1.8}})},
       {"wordsPerPage", 2}, {"style", "tiktok"}, {"position", "bottom"}},
      {{"videoPath", "clip.mp4"}, {"audioPath", "tone.wav"}}, "timed.mp4"));
  ASSERT_TRUE(rendered) << rendered.error().message;
  std::string duration;
  test::runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", *rendered},
                   &duration);
  EXPECT_NEAR(std::stod(duration), 2.0, 0.1);
  auto record = provenance::parseReceipt(*readFile(provenance::recordFileOf(*rendered)), *rendered);
  ASSERT_TRUE(record) << record.error().message;
  ASSERT_EQ(record->sources.size(), 3u);  // the video, the list of caption pictures, the audio
  EXPECT_EQ(record->sources[1].file, "source-2.ffconcat");
  const std::string archived = provenance::sidecarOf(*rendered) + "/source-2.ffconcat";
  auto list = readFile(archived);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->starts_with("ffconcat version 1.0\n"));
  EXPECT_EQ(leftovers(), std::set<std::string>{});
  // The pictures the render read are gone with its drawing folder; the archive's copies,
  // named beside the list, give a picture per entry.
  std::string frames;
  EXPECT_EQ(test::runProgram(
                {"ffmpeg", "-hide_banner", "-f", "concat", "-safe", "0", "-i", archived, "-f", "framemd5", "-"}, &frames),
            0);
  auto countLines = [](const std::string& text, std::string_view start) {
    return std::ranges::count_if(text | std::views::split('\n'), [&](auto line) {
      return std::string_view(line.begin(), line.end()).starts_with(start);
    });
  };
  EXPECT_GT(countLines(*list, "file "), 2);
  EXPECT_EQ(countLines(*list, "file 'source-2-files/"), countLines(*list, "file "));
  EXPECT_EQ(countLines(frames, "0,"), countLines(*list, "file ")) << *list;
}

TEST_F(TimedCaptionService, ABadTranscriptIsRefusedWithItsMessage) {
  auto refused = service->Render(request("AnimatedCaption",
                                         {{"caption", "a b"}, {"words", words({{"a", 0.5, 1.0}, {"b", 0.8, 1.2}})}},
                                         {}, "bad-words.mp4"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "words[1] starts before words[0] ends");
  ASSERT_FALSE(errorMessages().empty());
  EXPECT_EQ(errorMessages().back(), refused.error().message);
  EXPECT_FALSE(fs::exists(out("bad-words.mp4")));
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

// 20,000 words, one every 50 ms, all of them on screen in a video of 1000 s.
Json longTranscript() {
  Json words = Json::array();
  for (int i = 0; i < 20'000; ++i) {
    words.push_back({{"text", "w" + std::to_string(i)}, {"start", i * 0.05}, {"end", i * 0.05 + 0.04}});
  }
  return words;
}

// The pictures in the caption folder under `privateDir`; none while there is no folder.
std::optional<size_t> picturesDrawn(const std::string& privateDir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(privateDir, error)) {
    if (!entry.path().filename().string().starts_with("kadrilux-caption-")) continue;
    size_t pictures = 0;
    for (const auto& file : fs::directory_iterator(entry.path(), error)) pictures += file.path().extension() == ".png";
    return pictures;
  }
  return std::nullopt;
}

// A long transcript takes a while to draw: a cancel, and the app's shutdown, stop the
// drawing between pictures, not after the last one, and the scratch folder goes with it
// (a shutdown that waited for the drawing would end the process first and leave it).
TEST_F(TimedCaptionService, CancelAndShutdownStopTheDrawingOfALongTranscript) {
  const std::string privateDir = root.str(fmt::format("tmp/kadrilux-{}", ::geteuid()));
  // Stops the render once its first pictures are on disk, then watches the folder until the
  // render has answered; the most pictures seen.
  auto stopWhileDrawing = [&](const std::function<void()>& stop, Result<std::string>& answer) {
    auto render = renderInBackground(request("AnimatedCaption", {{"words", longTranscript()}}, {}, "talk.mp4", 30'000));
    auto running = [&] { return render.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout; };
    while (picturesDrawn(privateDir).value_or(0) == 0 && running()) {
    }
    stop();
    size_t mostSeen = 0;
    while (running()) mostSeen = std::max(mostSeen, picturesDrawn(privateDir).value_or(0));
    answer = render.get();
    return mostSeen;
  };

  Result<std::string> cancelled;
  EXPECT_LT(stopWhileDrawing([&] { ASSERT_TRUE(service->Cancel()); }, cancelled), 20'000u);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "render cancelled");
  EXPECT_TRUE(events("template:progress").empty()) << "ffmpeg never started";
  EXPECT_FALSE(fs::exists(out("talk.mp4")));
  EXPECT_EQ(leftovers(), std::set<std::string>{});

  // The shutdown token is for good, so that run has a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Result<std::string> stopped;
        size_t drawn = stopWhileDrawing([] { shutdown::begin(); }, stopped);
        bool clean = !stopped && stopped.error().message == "render cancelled" && leftovers().empty();
        std::fprintf(stderr, "%zu pictures, %s\n", drawn, stopped ? "rendered" : stopped.error().message.c_str());
        std::_Exit(clean && drawn < 20'000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "render cancelled");
}

}  // namespace
}  // namespace kx::templates
