import { useEffect, useState } from 'react';
import { bridge } from '../bridge/client';
import { FFmpegService, toStatus, type FFmpegStatus } from '../services/ffmpeg';

const DOWNLOAD_FAILED = 'Download failed. Check your connection and try again.';

// FFmpeg as the page knows it: the status (asked at start, then kept current by
// "ffmpeg:status"), and the download with its progress. A status that arrives null never
// wipes out one already known.
export function useFFmpeg() {
  const [status, setKnown] = useState<FFmpegStatus | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [downloadPercent, setDownloadPercent] = useState(0);
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const setStatus = (next: FFmpegStatus | null) => {
    if (next) setKnown(next);
  };

  useEffect(() => {
    let live = true;
    FFmpegService.GetStatus().then(
      (answer) => live && setStatus(answer),
      (error) => console.error('FFmpeg status check failed:', error),
    );
    const stopProgress = bridge().subscribe('ffmpeg:download-progress', (payload) =>
      setDownloadPercent(typeof payload?.percent === 'number' ? payload.percent : 0),
    );
    const stopStatus = bridge().subscribe('ffmpeg:status', (payload) => setStatus(toStatus(payload)));
    return () => {
      live = false;
      stopProgress();
      stopStatus();
    };
  }, []);

  const checkAgain = async () => {
    setDownloadError(null);
    try {
      await FFmpegService.Redetect();
      setStatus(await FFmpegService.GetStatus());
    } catch (error) {
      console.error('FFmpeg check failed:', error);
    }
  };

  const download = async () => {
    setDownloading(true);
    setDownloadPercent(0);
    setDownloadError(null);
    try {
      await FFmpegService.DownloadFFmpeg();
      await FFmpegService.Redetect();
      setStatus(await FFmpegService.GetStatus());
    } catch (error) {
      setDownloadError((error as Error).message || DOWNLOAD_FAILED);
    } finally {
      setDownloading(false);
    }
  };

  return { status, downloading, downloadPercent, downloadError, download, checkAgain };
}

export type FFmpeg = ReturnType<typeof useFFmpeg>;
