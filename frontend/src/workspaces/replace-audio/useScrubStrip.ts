import { useEffect, useState } from 'react';
import type { ScrubStrip } from '../../lib/scrubStrip';
import { VideoService } from '../../services/video';

// The loaded video's scrub strip, asked for once the video has loaded so it never delays
// the preview; until it comes (or when it fails) hovering seeks the video alone.
export function useScrubStrip(path: string | null): ScrubStrip | null {
  const [strip, setStrip] = useState<{ path: string; strip: ScrubStrip } | null>(null);
  useEffect(() => {
    if (!path) return;
    let current = true;
    (async () => {
      const file = await VideoService.GetVideoScrubStrip(path);
      const url = await VideoService.GetMediaURL(file.path);
      if (current && file.count > 0) setStrip({ path, strip: { url, ...file } });
    })().catch((error) => console.error('Scrub strip unavailable:', error));
    return () => {
      current = false;
    };
  }, [path]);
  return strip && strip.path === path ? strip.strip : null;
}
