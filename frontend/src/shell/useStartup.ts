import { useEffect, useState } from 'react';
import { bridge } from '../bridge/client';
import { DemoService } from '../services/demo';
import { FFmpegService, toStatus, type DownloadProgress, type FFmpegStatus } from '../services/ffmpeg';
import { PackageSmokeService } from '../services/packageSmoke';
import { PreferencesService } from '../services/preferences';

export type Startup = {
  status: FFmpegStatus | null;
  setStatus: (status: FFmpegStatus | null) => void;
  version: string;
  startupAnswered: boolean;
  downloadPercent: number;
  setDownloadPercent: (percent: number) => void;
};

// The shell's start-up questions, asked once side by side, and the two FFmpeg events.
export function useStartup(): Startup {
  const [status, setStatusRaw] = useState<FFmpegStatus | null>(null);
  const [version, setVersion] = useState('');
  const [startupAnswered, setStartupAnswered] = useState(false);
  const [downloadPercent, setDownloadPercent] = useState(0);

  // A null answer never wipes out a status already known.
  const setStatus = (next: FFmpegStatus | null) => {
    if (next) setStatusRaw(next);
  };

  useEffect(() => {
    let live = true;
    FFmpegService.GetStatus().then(
      (answer) => live && setStatus(answer),
      (error) => console.error('FFmpeg status check failed:', error),
    );
    PreferencesService.GetVersion().then(
      (text) => live && setVersion(text ?? ''),
      () => {},
    );
    DemoService.GetState().then(
      () => live && setStartupAnswered(true),
      (error) => console.error('Start-up state query failed:', error),
    );
    PackageSmokeService.Ready().catch(() => {});
    const stopProgress = bridge().subscribe<Partial<DownloadProgress> | null>('ffmpeg:download-progress', (payload) =>
      setDownloadPercent(typeof payload?.percent === 'number' ? payload.percent : 0),
    );
    const stopStatus = bridge().subscribe<unknown>('ffmpeg:status', (payload) => setStatus(toStatus(payload)));
    // Ready only now: the shell's effects run after those of every component it shows, so
    // each listener of the first screen is subscribed before the host releases its events.
    bridge().ready();
    return () => {
      live = false;
      stopProgress();
      stopStatus();
    };
  }, []);

  return { status, setStatus, version, startupAnswered, downloadPercent, setDownloadPercent };
}
