/*
 * Render requests, mostly written as JSON text, go through validateRequest against real files in a
 * temporary folder, and the tests compare either the refusal message or the plan that comes back.
 * The fixture lays out the files first, then its helper puts the folder's path into the request,
 * parses it and validates it. Refusals and accepted edge values sit in tables, so a changed limit
 * usually needs an edit in both. Other tests cover how pictures are decoded and measured, which
 * defaults and paths the plan holds, and how the output path is guarded. The last ones check the
 * JSON conversion by itself, the template catalogue and text that is not valid UTF-8.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "services/provenance/programs.h"
#include "services/templates/catalogue.h"
#include "services/templates/validate.h"
#include "support/temp_dir.h"

namespace kx::templates {
namespace {

namespace fs = std::filesystem;

// Every test gets its own folder and its own fixture object, so a test may add, cut or link files
// without disturbing the others.
class Validation : public ::testing::Test {
 protected:
  // A failed assertion in here is fatal, and googletest then skips the test body, so no test runs
  // against a half-filled folder.
  void SetUp() override {
    // One byte of content is enough for these. The tests accept song.mp3 as an audio asset
    // although it holds only "x", so validation judges audio by its path and file type without
    // decoding it.
    for (const char* name : {"song.mp3", "clip.mp4", "notes.txt"}) touch(name);
    // Image assets are decoded, so they must be pictures.
    for (const char* name : {"a.png", "B.JPG"}) {
      // ffmpeg draws a single 32x24 test frame into each name; -update 1 tells it to write one
      // plain file, not a numbered sequence. The upper-case B.JPG is there to show that the file
      // type check ignores case.
      ASSERT_EQ(test::runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=s=32x24", "-frames:v",
                                  "1", "-f", "image2", "-update", "1", dir.str(name)}),
                0);
    }
    // A folder with a picture's extension passes any check on the name alone, so it takes a look
    // at the file system to refuse it.
    fs::create_directory(dir.path() / "folder.png");
    // The same folder behind a link: the check has to follow the link and judge what it points to.
    fs::create_directory_symlink(dir.path() / "folder.png", dir.path() / "linked-folder.png");
    // The allowed counterpart: a link to a real picture is accepted, and the plan then names a.png
    // itself.
    fs::create_symlink(dir.path() / "a.png", dir.path() / "link.png");
  }
  // The stream is a temporary that closes at the end of the statement, so the byte is on disk when
  // the call returns.
  void touch(const std::string& name) { std::ofstream(dir.path() / name) << "x"; }
  // Request JSON in which $ stands for the temporary folder.
  Result<RenderPlan> validate(std::string json) {
    // Each pass searches from the beginning again and the path is pasted in before the JSON is
    // parsed. The folder's path must therefore hold no $ of its own and nothing that JSON would
    // need escaped.
    for (size_t at; (at = json.find('$')) != std::string::npos;) json.replace(at, 1, dir.str());
    // The conversion to RenderRequest throws when a field has the wrong type, before
    // validateRequest is reached. Requests of that kind are tested separately, without this
    // helper.
    return validateRequest(Json::parse(json).get<RenderRequest>(), {dir.str("out"), now, "ffmpeg"});
  }
  test::TempDir dir;
  // Taken once per test and handed to validateRequest as the current time, so a test can work out
  // the same default output name afterwards.
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

// The message is compared in full, so each row also pins which check speaks. A row that should
// reach a late check needs everything before it to be valid: the videoPath row for
// AnimatedCaption, for instance, carries a caption so that only the file type is wrong.
TEST_F(Validation, RefusesWithTheFirstFailedCheck) {
  // One word over the limit of 50. Each turn adds "w ", so the text is only 102 characters long
  // and stays far below the 2000 characters that are checked as well.
  const std::string caption51 = [] {
    std::string s;
    for (int i = 0; i < 51; ++i) s += "w ";
    return s;
  }();
  struct Case {
    std::string request, error;
  };
  for (const auto& c : std::vector<Case>{
           {R"({})", R"(unknown template "")"},
           {R"({"templateId":"TextOverlay","compositionId":"AnimatedCaption"})", "templateId and compositionId disagree"},
           {R"({"templateId":"textoverlay"})", R"(unknown template "textoverlay")"},
           {R"({"templateId":"TextOverlay","width":1921})", "width and height must be even and within 16x16 to 4096x4096"},
           {R"({"templateId":"TextOverlay","width":-2})", "width and height must be even and within 16x16 to 4096x4096"},
           {R"({"templateId":"TextOverlay","height":4098})", "width and height must be even and within 16x16 to 4096x4096"},
           {R"({"templateId":"TextOverlay","height":14})", "width and height must be even and within 16x16 to 4096x4096"},
           {R"({"templateId":"TextOverlay","fps":121})", "fps must be between 1 and 120"},
           {R"({"templateId":"TextOverlay","fps":-1})", "fps must be between 1 and 120"},
           {R"({"templateId":"TextOverlay","fps":24,"durationInFrames":86401})", "durationInFrames must be between one frame and one hour"},
           {R"({"templateId":"TextOverlay","durationInFrames":-1})", "durationInFrames must be between one frame and one hour"},
           {R"({"templateId":"TextOverlay","codec":"h265"})", "codec must be h264"},
           {R"({"templateId":"TextOverlay","quality":"Medium"})", "quality must be high, medium, or fast"},
           {R"({"templateId":"TextOverlay","outputName":"clip.MP4"})", "outputName must be a simple .mp4 filename"},
           {R"({"templateId":"TextOverlay","outputName":".mp4"})", "outputName must be a simple .mp4 filename"},
           {R"({"templateId":"TextOverlay","outputName":"-a.mp4"})", "outputName must be a simple .mp4 filename"},
           {R"({"templateId":"TextOverlay","outputName":"sub/a.mp4"})", "outputName must be a simple .mp4 filename"},
           {R"({"templateId":"TextOverlay","outputName":"a b.mp4"})", "outputName must be a simple .mp4 filename"},
           {R"({"templateId":"TextOverlay","outputName":")" + std::string(129, 'a') + R"(.mp4"})", "outputName must be a simple .mp4 filename"},
           {R"({"templateId":"TextOverlay","assets":{"videoPath":"$/clip.mp4"}})", R"(asset "videoPath" is not valid for TextOverlay)"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.-1":"$/a.png"}})", R"(asset "images.-1" must use a non-negative image index)"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.x":"$/a.png"}})", R"(asset "images.x" must use a non-negative image index)"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.":"$/a.png"}})", R"(asset "images." must use a non-negative image index)"},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"missing.png"}})", R"(asset "imagePath" must be an absolute path)"},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/missing.png"}})", R"(asset "imagePath" must be a readable regular file)"},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/folder.png"}})", R"(asset "imagePath" must be a readable regular file)"},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/linked-folder.png"}})", R"(asset "imagePath" must be a readable regular file)"},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/a.png\u0000.txt"}})", R"(asset "imagePath" must be a readable regular file)"},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/notes.txt"}})", R"(asset "imagePath" has an unsupported file type)"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/clip.mp4"}})", R"(asset "audioPath" has an unsupported file type)"},
           {R"({"templateId":"AnimatedCaption","assets":{"videoPath":"$/song.mp3"},"props":{"caption":"hi"}})", R"(asset "videoPath" has an unsupported file type)"},
           {R"({"templateId":"TextOverlay","props":{"text":""}})", "text must contain 1 to 500 characters"},
           {R"({"templateId":"TextOverlay","props":{"text":")" + std::string(501, 'a') + R"("}})", "text must contain 1 to 500 characters"},
           {R"({"templateId":"TextOverlay","props":{"text":7}})", "text must contain 1 to 500 characters"},
           {R"({"templateId":"TextOverlay","props":{"fontSize":"96"}})", "fontSize must be between 24 and 220"},
           {R"({"templateId":"TextOverlay","props":{"fontSize":220.5}})", "fontSize must be between 24 and 220"},
           {R"({"templateId":"TextOverlay","props":{"textAlign":"Center"}})", "textAlign must be one of left, center, right"},
           {R"({"templateId":"TextOverlay","props":{"fontWeight":800}})", "fontWeight must be one of 400, 600, 700, 800, 900"},
           {R"({"templateId":"TextOverlay","props":{"gradient":"yes"}})", "gradient must be a boolean"},
           {R"({"templateId":"TextOverlay","props":{"kenBurns":null}})", "kenBurns must be a boolean"},
           {R"({"templateId":"TextOverlay","props":{"backgroundColor":"#0d111"}})", "backgroundColor must be a six-digit hex color"},
           {R"({"templateId":"TextOverlay","props":{"textColor":"white"}})", "textColor must be a six-digit hex color"},
           {R"({"templateId":"TextOverlay","props":{"gradientFrom":"#GGGGGG"}})", "gradientFrom must be a six-digit hex color"},
           {R"({"templateId":"TextOverlay","props":{"gradientTo":null,"textAlign":"up"}})", "textAlign must be one of left, center, right"},
           {R"({"templateId":"AnimatedCaption"})", "caption must contain 1 to 2000 characters"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":")" + caption51 + R"("}})", "caption must contain at most 50 words"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":" \t\n\u00a0\u3000 "}})", "caption must contain at least one word"},
           // Characters a font draws nothing for make no caption either: zero-width space and
           // joiners, a byte order mark, a bidi mark, a soft hyphen, a variation selector.
           {R"({"templateId":"AnimatedCaption","props":{"caption":"\u200b\u200b \u200c\u200d"}})", "caption must contain at least one visible character"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":"\ufeff\u2060 \u200e\u00ad\ufe0f"}})", "caption must contain at least one visible character"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":"a","style":"karaoke"}})", "style must be one of tiktok, reels, minimal, subtitle"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":"a","position":"left"}})", "position must be one of top, middle, bottom"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":"a","wordDuration":2}})", "wordDuration must be between 3 and 30"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":"a","wordDuration":8.5}})", "wordDuration must be an integer"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":"a","highlightColor":"#ffd93"}})", "highlightColor must be a six-digit hex color"},
           {R"({"templateId":"AnimatedCaption","props":{"caption":"a","baseColor":1}})", "baseColor must be a six-digit hex color"},
           {R"({"templateId":"KenBurnsSlideshow"})", "KenBurnsSlideshow requires at least one image"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"audioPath":"$/song.mp3"}})", "KenBurnsSlideshow requires at least one image"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png"},"props":{"secondsPerImage":8.01}})", "secondsPerImage must be between 1 and 8"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png"},"props":{"transitionDuration":0.1}})", "transitionDuration must be between 0.2 and 2"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png"},"props":{"secondsPerImage":1,"transitionDuration":1}})", "transitionDuration must be shorter than secondsPerImage"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png"},"props":{"zoomAmount":0.6}})", "zoomAmount must be between 0 and 0.5"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png"},"props":{"transitionType":"wipe"}})", "transitionType must be one of fade, slide"},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png"},"props":{"vignette":0}})", "vignette must be a boolean"},
           {R"({"templateId":"WaveformVisualizer"})", "WaveformVisualizer requires audioPath"},
           {R"({"templateId":"WaveformVisualizer","assets":{"coverImage":"$/a.png"}})", "WaveformVisualizer requires audioPath"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3"},"props":{"mode":"line"}})", "mode must be one of bars, circle"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3"},"props":{"barCount":257}})", "barCount must be between 16 and 256"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3"},"props":{"barCount":16.5}})", "barCount must be an integer"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3"},"props":{"smoothing":0.96}})", "smoothing must be between 0.1 and 0.95"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3"},"props":{"amplitude":0.4}})", "amplitude must be between 0.5 and 6"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3"},"props":{"title":")" + std::string(201, 't') + R"("}})", "title must contain 0 to 200 characters"},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3"},"props":{"secondaryColor":"#12345z"}})", "secondaryColor must be a six-digit hex color"},
       }) {
    auto plan = validate(c.request);
    // This has to be fatal, because the next line reads the error, which an accepted request does
    // not have. The first row that is wrongly accepted therefore ends the test, while a wrong
    // message lets the remaining rows run.
    ASSERT_FALSE(plan) << c.request;
    EXPECT_EQ(plan.error().message, c.error) << c.request;
  }
}

TEST_F(Validation, RefusesAnImageAssetThatDoesNotDecode) {
  // Twenty bytes of text behind a picture's name: ffmpeg would loop on it for ever.
  std::ofstream(dir.path() / "fake.png") << "not a picture at all";
  // The text itself matters, not just its length. Its first eight bytes, "not a pi", are 6E 6F 74
  // 20 61 20 70 69, which is the signature number ffmpeg is expected to print further down. Other
  // words here would need another number there.
  ASSERT_EQ(fs::file_size(dir.path() / "fake.png"), 20u);
  // A real picture cut short: its header still looks fine.
  ASSERT_EQ(test::runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=s=640x480", "-frames:v",
                              "1", "-f", "image2", "-update", "1", dir.str("whole.png")}),
            0);
  // The cut is made on a copy because whole.png is needed intact at the end of the test.
  fs::copy_file(dir.path() / "whole.png", dir.path() / "cut.png");
  // Half of the file keeps the header with the picture's size and loses the end of the pixel data.
  // Only a real decode notices: a chunk announces more bytes than are left, which ffmpeg reports
  // as "chunk too big".
  fs::resize_file(dir.path() / "cut.png", fs::file_size(dir.path() / "whole.png") / 2);
  // ffmpeg's reason follows the file's name.
  const std::string notPng = ": [png @ ", badSignature = "] Invalid PNG signature 0x6E6F742061207069.";
  // The expected text comes in two parts because ffmpeg prints a changing address between them:
  // error is what the message starts with, and reason is looked for anywhere in it.
  struct Case {
    std::string request, error, reason;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/fake.png"}})",
            R"(asset "imagePath" is not a decodable image: $/fake.png)", badSignature},
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png","images.1":"$/fake.png"}})",
            R"(asset "images.1" is not a decodable image: $/fake.png)", badSignature},
           {R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3","coverImage":"$/fake.png"}})",
            R"(asset "coverImage" is not a decodable image: $/fake.png)", badSignature},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/cut.png"}})",
            R"(asset "imagePath" is not a decodable image: $/cut.png)", "] chunk too big"},
           // The decode is checked after the others have been, yet it still comes first
           // when a later check fails too.
           {R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/fake.png","images.1":"$/missing.png"}})",
            R"(asset "images.0" is not a decodable image: $/fake.png)", badSignature},
           {R"({"templateId":"TextOverlay","assets":{"imagePath":"$/fake.png"},"props":{"fontSize":-5}})",
            R"(asset "imagePath" is not a decodable image: $/fake.png)", badSignature},
       }) {
    auto plan = validate(c.request);
    ASSERT_FALSE(plan) << c.request;
    std::string expected = c.error;
    // Only the first $ is replaced, and each expected message here holds exactly one. A row
    // without any would make find return npos and replace throw std::out_of_range.
    expected.replace(expected.find('$'), 1, dir.str());
    // The decoder's address in its lines differs from run to run.
    const std::string& said = plan.error().message;
    // The compared start ends right after "[png @ ", just before the address.
    EXPECT_TRUE(said.starts_with(expected + notPng)) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
  }
  // A '%' in a picture's name is a character, not the start of a numbered sequence.
  fs::copy_file(dir.path() / "whole.png", dir.path() / "frame%d.png");
  // The copied picture is intact, so nothing but its name could get it refused.
  EXPECT_TRUE(validate(R"({"templateId":"TextOverlay","assets":{"imagePath":"$/frame%d.png"}})"));
}

// A small file can hold a huge picture, and its decoded pixels are what the render holds.
TEST_F(Validation, RefusesAnImageOverFiftyMegapixelsByItsSize) {
  struct Case {
    std::string name, size, request, error;
  };
  // A megapixel is a million pixels here: 8000 * 6400 = 51,200,000 gives 51.2, and 4000 * 12600 =
  // 50,400,000 gives 50.4. Counted in units of 1024 * 1024 both would fall below 50 and pass. The
  // second row puts a small picture first, so the message must name images.1, the one that is too
  // large.
  for (const auto& c : std::vector<Case>{
           {"wide.png", "8000x6400", R"({"templateId":"TextOverlay","assets":{"imagePath":"$/wide.png"}})",
            R"(asset "imagePath" is 8000 × 6400 pixels (51.2 megapixels); an image may have at most 50 megapixels: $/wide.png)"},
           {"tall.jpg", "4000x12600", R"({"templateId":"KenBurnsSlideshow","assets":{"images.0":"$/a.png","images.1":"$/tall.jpg"}})",
            R"(asset "images.1" is 4000 × 12600 pixels (50.4 megapixels); an image may have at most 50 megapixels: $/tall.jpg)"},
       }) {
    SCOPED_TRACE(c.name);
    // The picture has to exist at its full size, since the dimensions in the message are those of
    // the file. One flat colour keeps it small on disk.
    ASSERT_EQ(test::runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=navy:s=" + c.size,
                                "-frames:v", "1", "-f", "image2", "-update", "1", dir.str(c.name)}),
              0);
    auto plan = validate(c.request);
    ASSERT_FALSE(plan) << c.request;
    std::string expected = c.error;
    expected.replace(expected.find('$'), 1, dir.str());
    // No decoder output follows this refusal, so the whole message can be compared, unlike the
    // ones for broken pictures.
    EXPECT_EQ(plan.error().message, expected);
  }
}

TEST_F(Validation, AcceptsTheEdgesOfEveryLimit) {
  // These are the partners of the refused rows: 86400 frames at 24 fps is exactly one hour, and
  // 128 characters before .mp4 still pass where 129 do not. They also show what is tolerated:
  // compositionId in place of templateId, null for props or fontSize, unknown props, an empty
  // title, and image indexes written as 03 or +1.
  for (const std::string& request : std::vector<std::string>{
           R"({"compositionId":"TextOverlay","width":4096,"height":16})",
           R"({"templateId":"TextOverlay","fps":24,"durationInFrames":86400})",
           R"({"templateId":"TextOverlay","fps":120,"codec":"h264","quality":"high"})",
           R"({"templateId":"TextOverlay","outputName":"a.mp4"})",
           R"({"templateId":"TextOverlay","outputName":")" + std::string(128, 'a') + R"(.mp4"})",
           R"({"templateId":"TextOverlay","outputName":"A_b-c.d.mp4"})",
           R"({"templateId":"TextOverlay","props":null,"assets":{"imagePath":"$/B.JPG"}})",
           R"({"templateId":"TextOverlay","props":{"fontSize":null,"text":")" + std::string(500, 'e') + R"(","unknown":[1]}})",
           R"({"templateId":"TextOverlay","props":{"text":"\u00e9\u00e9\u00e9 caf\u00e9 \ud83d\ude00 \u05e9\u05dc\u05d5\u05dd \u0007"}})",
           R"({"templateId":"AnimatedCaption","props":{"caption":"one two three","wordDuration":30}})",
           R"({"templateId":"KenBurnsSlideshow","assets":{"images.03":"$/a.png","images.+1":"$/link.png"},"props":{"secondsPerImage":1}})",
           R"({"templateId":"WaveformVisualizer","assets":{"audioPath":"$/song.mp3","coverImage":"$/a.png"},"props":{"title":""}})",
       }) {
    auto plan = validate(request);
    // googletest evaluates the streamed text only when the check fails, so error() is not called
    // on a plan that was accepted.
    EXPECT_TRUE(plan) << request << ": " << plan.error().message;
  }
}

TEST_F(Validation, AppliesDefaultsAndResolvesPaths) {
  // The only image has index 3. Gaps in the numbering are accepted, and the plan keeps the key as
  // it was given.
  auto plan = validate(R"({"templateId":"KenBurnsSlideshow","assets":{"images.3":"$/link.png"}})");
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->width, 1920);
  EXPECT_EQ(plan->height, 1080);
  EXPECT_EQ(plan->fps, 30);
  EXPECT_EQ(plan->frames, 180);
  // The length in seconds follows from the two values above: 180 frames / 30 fps = 6.
  EXPECT_DOUBLE_EQ(plan->seconds, 6.0);
  EXPECT_EQ(plan->quality, "medium");
  EXPECT_EQ(plan->assets.at("images.3"), dir.str("a.png"));  // the link resolved
  // The request has no props at all, yet the plan holds an object, so later code can look up keys
  // without a null check.
  EXPECT_TRUE(plan->props.is_object());
  // Nothing in the test or the fixture made this folder; validating the request created it.
  EXPECT_TRUE(fs::is_directory(dir.path() / "out"));
  // The flags add up to 0755. The mask perms::all also covers the set-id and sticky bits, so one
  // of those would make the comparison fail too.
  EXPECT_EQ(fs::status(dir.path() / "out").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  EXPECT_EQ(plan->outputPath, (dir.path() / "out" / defaultOutputName("KenBurnsSlideshow", now)).string());
}

TEST_F(Validation, NamesDefaultOutputsByTemplateAndLocalTime) {
  // std::tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
  std::tm local{};
  local.tm_year = 124, local.tm_mon = 0, local.tm_mday = 2, local.tm_hour = 15, local.tm_min = 4, local.tm_sec = 5;
  // A negative value lets mktime work out for itself whether daylight saving time applies on that
  // day.
  local.tm_isdst = -1;
  // mktime reads the fields as local time, and the name is written in local time, so the test
  // holds in any time zone. The added 7 ms must appear as .007, padded to three digits.
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(7);
  EXPECT_EQ(defaultOutputName("TextOverlay", at), "TextOverlay-20240102-150405.007.mp4");
}

TEST_F(Validation, GuardsTheOutputPath) {
  // Made before validation, which otherwise creates it, so that a link and a file can already be
  // waiting inside.
  fs::create_directory(dir.path() / "out");
  fs::create_symlink(dir.path() / "a.png", dir.path() / "out" / "link.mp4");
  std::ofstream(dir.path() / "out" / "taken.mp4") << "video";
  auto linked = validate(R"({"templateId":"TextOverlay","outputName":"link.mp4"})");
  ASSERT_FALSE(linked);
  // The link points to an existing regular file, so it is refused for being a link and not for
  // what lies behind it.
  EXPECT_EQ(linked.error().message, "outputName must not refer to a symbolic link");
  // Whether an existing file may be replaced is the export's decision, not validation's.
  EXPECT_TRUE(validate(R"({"templateId":"TextOverlay","outputName":"taken.mp4"})"));

  // The output folder itself may sit behind a link; the plan names the real folder.
  fs::create_directory_symlink(dir.path() / "out", dir.path() / "out-link");
  // The helper is tied to the folder "out", so this request goes to validateRequest directly with
  // the linked folder as its output folder.
  auto plan = validateRequest(Json::parse(R"({"templateId":"TextOverlay","outputName":"x.mp4"})").get<RenderRequest>(),
                              {dir.str("out-link"), now, "ffmpeg"});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->outputPath, dir.str("out/x.mp4"));

  // a.png is a file, so no folder can be created beneath it. The request itself is valid, which
  // leaves creating the output folder as the step that fails.
  auto blocked = validateRequest(Json::parse(R"({"templateId":"TextOverlay"})").get<RenderRequest>(),
                                 {dir.str("a.png/out"), now, "ffmpeg"});
  ASSERT_FALSE(blocked);
  // Only the start is compared, so the test does not depend on how the rest of the message is
  // worded.
  EXPECT_TRUE(blocked.error().message.starts_with("create output directory: mkdir ")) << blocked.error().message;
}

TEST(RenderRequestJson, RefusesMalformedFieldsAsTypeErrors) {
  // Each text is well-formed JSON, so parsing succeeds and the conversion is what throws. The
  // large width is 2^64 - 1: it fits an unsigned 64-bit integer, which the parser accepts, but not
  // a width. Likewise 1e300 is a valid number that no frame count can hold.
  for (const char* json : {
           R"({"width":1920.5})", R"({"fps":"30"})", R"({"durationInFrames":1e300})",
           R"({"width":18446744073709551615})", R"({"props":[1]})", R"({"assets":{"imagePath":3}})",
           R"({"templateId":5})", R"([])",
       }) {
    EXPECT_THROW(Json::parse(json).get<RenderRequest>(), Json::type_error) << json;
  }
  // Null for props or assets counts as leaving the field out, whereas a list for props is a type
  // error in the rows above.
  auto request = Json::parse(R"({"templateId":"TextOverlay","width":1080,"props":null,"assets":null})").get<RenderRequest>();
  EXPECT_EQ(request.width, 1080);
  EXPECT_TRUE(request.props.is_object());
}

TEST(Catalogue, ListsTheFourTemplatesInOrder) {
  // The exact text pins the order of the keys as well as that of the templates. OrderedJson keeps
  // keys as they were inserted, while plain Json would sort them and put description first. The
  // raw strings use the delimiter j because "(Ken Burns)" is followed by a quote, which would end
  // a string written without one.
  EXPECT_EQ(dumpJson(OrderedJson(catalogue())),
            R"j([{"id":"TextOverlay","label":"Text Overlay","description":"Animated text over a color or image background."},)j"
            R"j({"id":"AnimatedCaption","label":"Animated Caption","description":"Burned-in captions over video."},)j"
            R"j({"id":"KenBurnsSlideshow","label":"Slideshow (Ken Burns)","description":"Image slideshow with pan, zoom, and transitions."},)j"
            R"j({"id":"WaveformVisualizer","label":"Waveform Visualizer","description":"Audio waveform with an optional cover image."}])j");
}

TEST_F(Validation, RefusesTextThatIsNotUtf8) {
  for (auto [id, prop] : std::vector<std::pair<std::string, std::string>>{{"AnimatedCaption", "caption"},
                                                                          {"TextOverlay", "text"}}) {
    // The request is built by hand because the JSON parser itself refuses invalid UTF-8, so such
    // text could not get this far through the helper.
    RenderRequest r;
    r.templateId = id;
    r.props = Json::object();
    // Nine bytes: c, a, f, C3, space, FF, space, o, k. C3 opens a two-byte character but a space
    // follows it, so the text goes wrong at index 3, counted from 0. The FF at index 5 is invalid
    // too, and the message names only the first fault.
    r.props[prop] = std::string("caf\xc3 \xff ok", 9);
    auto plan = validateRequest(r, {dir.str("out"), now, "ffmpeg"});
    ASSERT_FALSE(plan) << id;
    EXPECT_EQ(plan.error().message, prop + " is not valid UTF-8 (byte 3)") << id;
    // Here C3 is completed by A9, and a four-byte character follows. Nothing else in the request
    // changes, so the encoding alone accounted for the refusal.
    r.props[prop] = "caf\xc3\xa9 \xf0\x9f\x94\xa5 ok";
    EXPECT_TRUE(validateRequest(r, {dir.str("out"), now, "ffmpeg"})) << id;
  }
}

}  // namespace
}  // namespace kx::templates
