// Spoken-word captions through the whole TemplateService: the render publishes with the
// list of pictures archived as its caption input (the export copies it away from the
// pictures, which it still finds), leaves nothing behind, and a bad transcript is refused
// with the message the page shows.

#include "core/files.h"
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
  auto list = readFile(provenance::sidecarOf(*rendered) + "/source-2.ffconcat");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->starts_with("ffconcat version 1.0\n"));
  EXPECT_EQ(leftovers(), std::set<std::string>{});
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

}  // namespace
}  // namespace kx::templates
