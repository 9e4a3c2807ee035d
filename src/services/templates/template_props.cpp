/*
 * Turns a template's loose JSON properties into a typed struct, with one reader for each template.
 * Every property is read through TRY, so the first bad value ends the reader and its error becomes
 * the result; moving a line therefore changes which error a request with several mistakes reports.
 * Rules that tie two properties together stand after the reads they compare. The caption reader is
 * the one that branches: it passes a transcript on to readTimedWords, and otherwise checks the
 * caption text itself.
 */
#include "services/templates/template_props.h"

#include "services/templates/props.h"
#include "services/templates/words.h"

namespace kx::templates {

Result<TextOverlayProps> readTextOverlayProps(const Json& props) {
  TextOverlayProps p;
  p.text = TRY(stringProp(props, "text", "Hello from Kadrilux", 1, 500));
  p.fontSize = TRY(numberProp(props, "fontSize", 96, 24, 220));
  p.textAlign = TRY(enumProp(props, "textAlign", "center", {"left", "center", "right"}));
  p.fontWeight = TRY(enumProp(props, "fontWeight", "800", {"400", "600", "700", "800", "900"}));
  p.gradient = TRY(booleanProp(props, "gradient", false));
  p.kenBurns = TRY(booleanProp(props, "kenBurns", true));
  p.backgroundColor = TRY(colorProp(props, "backgroundColor", "#0d1117"));
  p.textColor = TRY(colorProp(props, "textColor", "#ffffff"));
  // Both gradient colours are checked even when gradient is false, so a malformed one still fails
  // the read.
  p.gradientFrom = TRY(colorProp(props, "gradientFrom", "#64ffda"));
  p.gradientTo = TRY(colorProp(props, "gradientTo", "#48b8e0"));
  return p;
}

namespace {

// A missing "words" and an explicit null both give nullptr and so select the plain caption. An
// empty list does not: it goes on to readTimedWords, which refuses it. The pointer refers into
// props and must not outlive it.
const Json* timedWords(const Json& props) {
  auto it = props.find("words");
  return it == props.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

Result<CaptionProps> readCaptionProps(const Json& props) {
  CaptionProps p;
  if (const Json* spoken = timedWords(props)) {
    // A transcript's text runs far past what a caption of a few words may hold; it is
    // kept only as the page's copy of the words.
    p.caption = TRY(stringProp(props, "caption", "", 0, kMaxTimedWords * (kMaxTimedWordChars + 1)));
    p.words = TRY(readTimedWords(*spoken));
    // Read only beside timed words; for a plain caption it stays 0 and a bad value goes
    // unreported.
    p.wordsPerPage = TRY(integerProp(props, "wordsPerPage", 4, 1, 12));
  } else {
    p.caption = TRY(stringProp(props, "caption", "", 1, 2000));
    const size_t words = splitWords(p.caption).size();
    // White space alone, or zero-width characters, would draw no frame at all and render an
    // invisible video as a success.
    if (words == 0) return fail("caption must contain at least one word");
    if (!hasVisibleCharacter(p.caption)) return fail("caption must contain at least one visible character");
    // The length limit alone does not bound the words: 2000 characters of "a " repeated would be
    // 1000 of them.
    if (words > 50) return fail("caption must contain at most 50 words");
  }
  // Must be read before outline, whose default depends on the style.
  p.style = TRY(enumProp(props, "style", "tiktok", {"tiktok", "reels", "minimal", "subtitle"}));
  p.position = TRY(enumProp(props, "position", "middle", {"top", "middle", "bottom"}));
  p.wordDuration = TRY(integerProp(props, "wordDuration", 8, 3, 30));
  p.backgroundColor = TRY(colorProp(props, "backgroundColor", "#000000"));
  p.highlightColor = TRY(colorProp(props, "highlightColor", "#ffd93d"));
  p.baseColor = TRY(colorProp(props, "baseColor", "#ffffff"));
  // Words drawn straight on the picture can meet their own colour there; the subtitle
  // band gives them a ground of its own.
  p.outline = TRY(booleanProp(props, "outline", p.style != "subtitle"));
  return p;
}

Result<SlideshowProps> readSlideshowProps(const Json& props) {
  SlideshowProps p;
  p.secondsPerImage = TRY(numberProp(props, "secondsPerImage", 3, 1, 8));
  p.transitionDuration = TRY(numberProp(props, "transitionDuration", 0.6, 0.2, 2));
  // Each value can be within its own range and the pair still clash: 1 second per image with a 1.5
  // second transition is refused here, as are equal values, while the defaults 3 and 0.6 pass.
  if (p.transitionDuration >= p.secondsPerImage) return fail("transitionDuration must be shorter than secondsPerImage");
  p.zoomAmount = TRY(numberProp(props, "zoomAmount", 0.15, 0, 0.5));
  p.transitionType = TRY(enumProp(props, "transitionType", "fade", {"fade", "slide"}));
  p.vignette = TRY(booleanProp(props, "vignette", true));
  p.backgroundColor = TRY(colorProp(props, "backgroundColor", "#000000"));
  return p;
}

Result<WaveformProps> readWaveformProps(const Json& props) {
  WaveformProps p;
  p.mode = TRY(enumProp(props, "mode", "bars", {"bars", "circle"}));
  p.barCount = TRY(integerProp(props, "barCount", 64, 16, 256));
  p.smoothing = TRY(numberProp(props, "smoothing", 0.7, 0.1, 0.95));
  p.amplitude = TRY(numberProp(props, "amplitude", 2.5, 0.5, 6));
  // The minimum of 0 makes the title optional.
  p.title = TRY(stringProp(props, "title", "", 0, 200));
  p.backgroundColor = TRY(colorProp(props, "backgroundColor", "#0d1117"));
  p.primaryColor = TRY(colorProp(props, "primaryColor", "#64ffda"));
  p.secondaryColor = TRY(colorProp(props, "secondaryColor", "#48b8e0"));
  return p;
}

}  // namespace kx::templates
