import { useState } from 'react';
import { allInOrder } from '../../lib/inOrder';
import { loadFailureText } from '../../lib/media';
import type { Range } from '../../lib/trimmer';
import { VideoService } from '../../services/video';
import { useLoadToken } from './useLoadToken';

export type AudioTrack = { path: string; name: string; url: string; duration: number; peaks: number[] };

const PEAKS = 800;

// A track that could not be read stays named in its zone with its `failure`, and cannot be
// exported.
export function useAudioTrack() {
  const [audio, setAudio] = useState<AudioTrack | null>(null);
  const [range, setRange] = useState<Range>({ start: 0, end: 0 });
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const token = useLoadToken();

  const load = async (path: string, name: string) => {
    const mine = token.next();
    setAudio({ path, name, url: '', duration: 0, peaks: [] });
    setFailure(null);
    setLoading(true);
    try {
      const [info, peaks, url] = await allInOrder([
        VideoService.GetMediaInfo(path),
        VideoService.GenerateWaveformData(path, PEAKS),
        VideoService.GetMediaURL(path),
      ]);
      if (!token.isCurrent(mine)) return;
      setAudio({ path, name, url, duration: info.duration, peaks });
      setRange({ start: 0, end: info.duration });
    } catch (error) {
      console.error('Failed to process audio:', error);
      if (token.isCurrent(mine)) setFailure(loadFailureText('audio', error));
    } finally {
      if (token.isCurrent(mine)) setLoading(false);
    }
  };

  const clear = () => {
    token.invalidate();
    setLoading(false);
    setFailure(null);
    setAudio(null);
    setRange({ start: 0, end: 0 });
  };

  const ready = !!audio && !loading && !failure && audio.duration > 0;
  return { audio, loading, failure, ready, range, setRange, load, clear };
}
