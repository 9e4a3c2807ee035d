import type { FFmpegStatus } from '../services/ffmpeg';

export const MISSING_MESSAGE = 'FFmpeg was not found, so videos cannot be generated yet.';
export const CHECK_FAILED_MESSAGE = 'Kadrilux could not finish checking for FFmpeg.';

// The FFmpeg notice's message, or null when the status calls for no notice.
export function noticeMessage(status: FFmpegStatus | null): string | null {
  if (!status) return null;
  if (status.state === 'missing' || (status.state === '' && !status.available)) return MISSING_MESSAGE;
  if (status.state === 'error') return status.error || CHECK_FAILED_MESSAGE;
  return null;
}
