import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

export const SENTENCE = 'the quick brown fox jumps over the lazy dog today';

// A talking clip: espeak-ng's voice saying the sentence `times` times, under a test picture.
export function speakingClip(folder: string, name: string, times: number) {
  mkdirSync(folder, { recursive: true });
  const speech = path.join(folder, `${name}.wav`);
  const clip = path.join(folder, `${name}.mp4`);
  execFileSync('espeak-ng', ['-v', 'en-us', '-w', speech, Array(times).fill(`${SENTENCE}.`).join(' ')]);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y', '-i', speech,
    '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25',
    '-map', '1:v', '-map', '0:a', '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', clip,
  ]);
  return clip;
}
