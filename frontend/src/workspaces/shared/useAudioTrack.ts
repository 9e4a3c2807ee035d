import { useState } from 'react';
import type { Range } from '../../lib/trimmer';
import { VideoService } from '../../services/video';
import { useLoadToken } from './useLatest';

export type AudioTrack = { path: string; name: string; url: string; duration: number; peaks: number[] };

const PEAKS = 800;

export function useAudioTrack(setError: (error: string | null) => void) {
  const [audio, setAudio] = useState<AudioTrack | null>(null);
  const [range, setRange] = useState<Range>({ start: 0, end: 0 });
  const [loading, setLoading] = useState(false);
  const token = useLoadToken();

  const load = async (path: string, name: string) => {
    const mine = token.next();
    setAudio({ path, name, url: '', duration: 0, peaks: [] });
    setError(null);
    setLoading(true);
    try {
      const [info, peaks, url] = await Promise.all([
        VideoService.GetMediaInfo(path),
        VideoService.GenerateWaveformData(path, PEAKS),
        VideoService.GetMediaURL(path),
      ]);
      if (!token.isCurrent(mine)) return;
      setAudio({ path, name, url, duration: info.duration, peaks });
      setRange({ start: 0, end: info.duration });
    } catch (error) {
      console.error('Failed to process audio:', error);
      if (token.isCurrent(mine)) setError('Failed to load audio file');
    } finally {
      if (token.isCurrent(mine)) setLoading(false);
    }
  };

  const clear = () => {
    token.invalidate();
    setLoading(false);
    setAudio(null);
    setRange({ start: 0, end: 0 });
  };

  return { audio, loading, range, setRange, load, clear };
}
