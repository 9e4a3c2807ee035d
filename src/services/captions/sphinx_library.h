#pragma once
// PocketSphinx, opened when the offline engine is first asked to transcribe: with its
// sphinxbase, BLAS, LAPACK and Fortran run-time it is six libraries that every start of the
// app and of kadrilux-render loaded for nothing.

#include <pocketsphinx.h>

#include "core/result.h"

namespace kx::captions {

struct SphinxLibrary {
  decltype(&ps_args) args;
  // Variadic like the library's own: name and value pairs ending with a null.
  decltype(&cmd_ln_init) configure;
  decltype(&cmd_ln_free_r) freeConfig;
  decltype(&ps_init) init;
  decltype(&ps_free) free;
  decltype(&ps_start_utt) startUtterance;
  decltype(&ps_process_raw) processRaw;
  decltype(&ps_end_utt) endUtterance;
  decltype(&ps_seg_iter) segments;
  decltype(&ps_seg_next) nextSegment;
  decltype(&ps_seg_word) segmentWord;
  decltype(&ps_seg_frames) segmentFrames;
};

// Opened once for the whole process; fails naming the package when it is not installed.
Result<const SphinxLibrary*> sphinxLibrary();

}  // namespace kx::captions
