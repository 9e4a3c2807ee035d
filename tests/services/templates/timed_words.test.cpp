// Spoken-word captions without ffmpeg: what a transcript must look like to be accepted,
// how it is split into pages and cues, and the command a long one compiles to.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/fonts.h"
#include "services/templates/compile.h"
#include "services/templates/timed_caption.h"

namespace kx::templates {
namespace {

Json word(std::string text, double start, double end) { return {{"text", text}, {"start", start}, {"end", end}}; }

// Each word spoken for 0.8 of its step, from `offset` on.
Json wordsEvery(size_t count, double step, double offset) {
  Json words = Json::array();
  for (size_t i = 0; i < count; ++i) {
    const double start = offset + double(i) * step;
    words.push_back(word(fmt::format("w{}", i), start, start + step * 0.8));
  }
  return words;
}

std::string readCaptionError(const Json& props) {
  auto read = readCaptionProps(props);
  return read ? "" : read.error().message;
}

TEST(TimedWords, RefusedWithAMessageNamingTheEntry) {
  const Json ok = word("fine", 0, 1);
  Json nan = ok;
  nan["start"] = "0.5";
  Json tooMany = Json::array();
  for (size_t i = 0; i < kMaxTimedWords + 1; ++i) tooMany.push_back(word("a", double(i), double(i)));
  struct Case {
    Json words;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"hello", "words must be a list of {text, start, end}"},
           {Json::array(), "words must hold 1 to 20000 entries"},
           {tooMany, "words must hold 1 to 20000 entries"},
           {Json::array({ok, 3}), "words[1] must be an object with text, start and end"},
           {Json::array({{{"start", 0}, {"end", 1}}}), "words[0].text must be a string"},
           {Json::array({word(" \t\u00a0", 0, 1)}), "words[0].text must contain 1 to 100 characters besides white space"},
           {Json::array({ok, word("\u200b\u2060\ufeff", 1, 2)}), "words[1].text must contain at least one visible character"},
           {Json::array({word("\u200d\U000E0020\u061c", 0, 1)}), "words[0].text must contain at least one visible character"},
           {Json::array({word(std::string(101, 'x'), 0, 1)}),
            "words[0].text must contain 1 to 100 characters besides white space"},
           {Json::array({word("bad\xff", 0, 1)}), "words[0].text is not valid UTF-8 (byte 3)"},
           {Json::array({ok, nan}), "words[1].start must be a number of seconds from 0 to 86400"},
           {Json::array({word("a", -0.5, 1)}), "words[0].start must be a number of seconds from 0 to 86400"},
           {Json::array({word("a", 0, 1e9)}), "words[0].end must be a number of seconds from 0 to 86400"},
           {Json::array({word("a", 2, 1)}), "words[0] ends before it starts"},
           {Json::array({ok, word("b", 0.5, 2)}), "words[1] starts before words[0] ends"},
       }) {
    EXPECT_EQ(readCaptionError({{"words", c.words}}), c.message) << c.words.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 80);
  }
  EXPECT_EQ(readCaptionError({{"words", Json::array({ok})}, {"wordsPerPage", 0}}), "wordsPerPage must be between 1 and 12");
  EXPECT_EQ(readCaptionError({{"words", Json::array({ok})}, {"caption", 5}}),
            "caption must contain 0 to 2020000 characters");
}

// Times a page computes as 0.1 * i and 0.1 * i + 0.1 meet only up to a float's rounding.
TEST(TimedWords, BoundariesAMillisecondApartStillMeet) {
  Json touching = Json::array();
  for (int i = 0; i < 50; ++i) touching.push_back(word(fmt::format("w{}", i), 0.1 * i, 0.1 * i + 0.1));
  EXPECT_EQ(readCaptionError({{"words", touching}}), "");
  EXPECT_EQ(readCaptionError({{"words", Json::array({word("a", 0, 1), word("b", 0.9995, 2)})}}), "");
  EXPECT_EQ(readCaptionError({{"words", Json::array({word("a", 0, 1), word("b", 0.998, 2)})}}),
            "words[1] starts before words[0] ends");
}

TEST(TimedWords, TheTranscriptReplacesTheCaptionLimits) {
  // 450 words are far beyond a plain caption's 50; the text beside them is only the page's copy.
  std::string text;
  for (int i = 0; i < 450; ++i) text += fmt::format("w{} ", i);
  auto props = readCaptionProps({{"caption", text}, {"words", wordsEvery(450, 0.4, 0.2)}});
  ASSERT_TRUE(props) << props.error().message;
  EXPECT_EQ(props->words.size(), 450u);
  EXPECT_EQ(props->wordsPerPage, 4);
  EXPECT_EQ(props->words[7].text, "w7");
  EXPECT_DOUBLE_EQ(props->words[7].start, 3.0);
  // Surrounding white space goes, inner white space stays part of the one word.
  auto spaced = readCaptionProps({{"words", Json::array({word("  New York\n", 0, 1)})}});
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->words[0].text, "New York");
  // Without words nothing changes: the caption limits hold and wordsPerPage is not read.
  EXPECT_EQ(readCaptionError({{"caption", text}}), "caption must contain 1 to 2000 characters");
  EXPECT_EQ(readCaptionError({{"caption", text.substr(0, text.find("w60 "))}}), "caption must contain at most 50 words");
  EXPECT_EQ(readCaptionError({{"caption", "a b"}, {"wordsPerPage", "x"}}), "");
  EXPECT_EQ(readCaptionError({{"caption", "a b"}, {"words", nullptr}}), "");
}

TEST(CaptionPages, ByCountByPauseAndByTwoLines) {
  std::vector<TimedWord> words;
  for (double start : {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 5.0, 5.5})
    words.push_back({"w", start, start + 0.4});
  const std::vector<int> narrow(words.size(), 100);
  auto pages = paginate(words, narrow, 10, 1000, 4);
  // Four, then two cut short by the pause of 2.1 s after 2.5 s, then the last two.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].first, 0u);
  EXPECT_EQ(pages[0].count, 4u);
  EXPECT_EQ(pages[1].first, 4u);
  EXPECT_EQ(pages[1].count, 2u);
  EXPECT_EQ(pages[2].first, 6u);
  EXPECT_EQ(pages[2].count, 2u);
  // Words that fill a line each: two lines make a page, whatever wordsPerPage allows.
  const std::vector<int> wide(words.size(), 900);
  auto tall = paginate(words, wide, 10, 1000, 12);
  ASSERT_EQ(tall.size(), 4u);
  for (const auto& page : tall) EXPECT_EQ(page.count, 2u);
  EXPECT_EQ(paginate(words, narrow, 10, 1000, 1).size(), words.size());
}

TEST(CaptionCues, EachWordFromItsStartThePauseDecidesTheGap) {
  // Page one: 0.5-0.9, 1.0-1.4; a pause of 0.6 s keeps it up until page two: 2.0-2.4,
  // 2.5-2.9; then a pause of 2 s clears the caption until page three: 4.9-5.3.
  std::vector<TimedWord> words{{"a", 0.5, 0.9}, {"b", 1.0, 1.4}, {"c", 2.0, 2.4}, {"d", 2.5, 2.9}, {"e", 4.9, 5.3}};
  std::vector<CaptionPage> pages{{0, 2}, {2, 2}, {4, 1}};
  auto cues = captionCues(words, pages, 30, 300);
  EXPECT_EQ(cues, (std::vector<CaptionCue>{{std::nullopt, 0}, {0, 15}, {1, 30}, {2, 60}, {3, 75}, {std::nullopt, 87},
                                           {4, 147}, {std::nullopt, 159}}));
  // The video ends before page three: nothing of it is listed.
  auto cut = captionCues(words, pages, 30, 120);
  EXPECT_EQ(cut.back(), (CaptionCue{std::nullopt, 87}));
  // A word spoken from the very first frame replaces the empty start; a word that lasts
  // less than a frame gives way to the next one.
  std::vector<TimedWord> quick{{"a", 0, 0.01}, {"b", 0.01, 0.5}};
  EXPECT_EQ(captionCues(quick, {{0, 2}}, 30, 300),
            (std::vector<CaptionCue>{{1, 0}, {std::nullopt, 15}}));
}

TEST(TimedCaptionCommand, FourHundredFiftyWordsAreStillOneCaptionInput) {
  RenderPlan plan;
  plan.templateId = "AnimatedCaption";
  plan.width = 1080, plan.height = 1920, plan.fps = 30, plan.frames = 180 * 30, plan.seconds = 180;
  plan.quality = "medium";
  plan.outputPath = "/out/talk.mp4";
  plan.assets = {{"videoPath", "/in/talk.mp4"}, {"audioPath", "/in/voice.wav"}};
  plan.props = {{"caption", "ignored"}, {"words", wordsEvery(450, 0.39, 0.2)}, {"style", "subtitle"}, {"position", "bottom"}};
  const Args encoder{"-c:v", "libx264", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p"};
  auto command = compile(plan, {assets::programFonts().value(), encoder});
  ASSERT_TRUE(command) << command.error().message;
  const Args& args = command->args;
  ASSERT_TRUE(command->images);
  const std::string list = command->images->file("captions.ffconcat");
  const Face face = *openCaptionFace(assets::programFonts().value(), captionStyle(*readCaptionProps(plan.props)));
  const CaptionBand band = captionBand(face, captionStyle(*readCaptionProps(plan.props)), plan.height);
  EXPECT_GT(band.top, plan.height / 2);
  EXPECT_LT(band.rows, plan.height / 3);
  Args expected{"-hide_banner", "-y", "-progress", "pipe:2", "-nostats", "-stream_loop", "-1", "-i", "/in/talk.mp4", "-f", "concat",
                "-safe", "0", "-i", list, "-stream_loop", "-1", "-i", "/in/voice.wav", "-filter_complex",
                fmt::format("[0:v]scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920[base];"
                            "[1:v]format=rgba[captions];[base][captions]overlay=0:{}:format=auto[captioned]",
                            band.top),
                "-map", "[captioned]", "-map", "2:a:0", "-c:a", "aac", "-b:a", "192k", "-t", "180.000000", "-r", "30"};
  expected.insert(expected.end(), encoder.begin(), encoder.end());
  expected.insert(expected.end(), {"-movflags", "+faststart", "/out/talk.mp4"});
  EXPECT_EQ(args, expected);

  // The list shows every word once, each after the empty picture of the start, and its
  // durations add up to the frame where the last word ends.
  std::ifstream in(list);
  std::stringstream text;
  text << in.rdbuf();
  const std::string body = text.str();
  size_t files = 0, wordPictures = 0;
  double total = 0;
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("file ")) ++files;
    if (line.find("/word-") != std::string::npos) ++wordPictures;
    if (line.starts_with("duration ")) total += std::stod(line.substr(9));
  }
  EXPECT_EQ(wordPictures, 450u);
  EXPECT_EQ(files, 452u);  // the start, 450 words, and the end after the last word
  EXPECT_NEAR(total, std::round((0.2 + 449 * 0.39 + 0.39 * 0.8) * 30) / 30, 1e-6);
  EXPECT_TRUE(body.starts_with("ffconcat version 1.0\nfile '" + command->images->path() + "/blank.png'\noption framerate 30\n"))
      << body.substr(0, 200);
}

}  // namespace
}  // namespace kx::templates
