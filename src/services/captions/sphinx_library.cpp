/*
 * Opens the PocketSphinx library at run time and fills a table of function pointers from it,
 * through which callers reach the recogniser. The first call of sphinxLibrary does the work; later
 * calls get the same table, or the same error.
 */
#include "services/captions/sphinx_library.h"

#include "core/shared_library.h"

namespace kx::captions {
namespace {

Result<SphinxLibrary> open() {
  // sphinxbase's functions are found through it too: the library depends on it.
  auto library = TRY_WITH(SharedLibrary::open("libpocketsphinx.so.3"),
                          "the offline speech engine needs the libpocketsphinx3 package");
  SphinxLibrary sphinx{};
  TRY_VOID(library.bind("ps_args", sphinx.args));
  TRY_VOID(library.bind("cmd_ln_init", sphinx.configure));
  TRY_VOID(library.bind("cmd_ln_free_r", sphinx.freeConfig));
  TRY_VOID(library.bind("ps_init", sphinx.init));
  TRY_VOID(library.bind("ps_free", sphinx.free));
  TRY_VOID(library.bind("ps_start_utt", sphinx.startUtterance));
  TRY_VOID(library.bind("ps_process_raw", sphinx.processRaw));
  TRY_VOID(library.bind("ps_end_utt", sphinx.endUtterance));
  TRY_VOID(library.bind("ps_seg_iter", sphinx.segments));
  TRY_VOID(library.bind("ps_seg_next", sphinx.nextSegment));
  TRY_VOID(library.bind("ps_seg_word", sphinx.segmentWord));
  TRY_VOID(library.bind("ps_seg_frames", sphinx.segmentFrames));
  return sphinx;
}

}  // namespace

Result<const SphinxLibrary*> sphinxLibrary() {
  // A function-local static is initialised once even when threads race here. A failure is kept
  // too, so installing the package takes effect only after a restart.
  static const Result<SphinxLibrary> loaded = open();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace kx::captions
