import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

// Small media made by the real ffmpeg for each test, so every run starts from files whose
// sizes and lengths are known exactly.
export type Media = { image: string; audio: string; video: string; mkv: string; gif: string };

function ffmpeg(...args: string[]) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

export function makeMedia(folder: string): Media {
  mkdirSync(folder, { recursive: true });
  const file = (name: string) => path.join(folder, name);
  const media: Media = {
    image: file('landscape.png'),
    audio: file('tone.wav'),
    video: file('clip.mp4'),
    mkv: file('other clip.mkv'),
    gif: file('anim.gif'),
  };
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1920x1080', '-frames:v', '1', media.image);
  ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=330:duration=10', media.audio);
  const clip = (size: string, seconds: string, out: string) =>
    ffmpeg(
      '-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=25:duration=${seconds}`,
      '-f', 'lavfi', '-i', `sine=frequency=500:duration=${seconds}`,
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', out,
    );
  clip('640x360', '8', media.video);
  clip('480x270', '5', media.mkv);
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=64x64:rate=5:duration=1', media.gif);
  return media;
}

export type Probe = { width: number; height: number; duration: number; codecs: string[] };

export function probe(file: string): Probe {
  const out = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name,width,height:format=duration', '-of', 'json', file]);
  const json = JSON.parse(out.toString()) as {
    streams: { codec_name: string; width?: number; height?: number }[];
    format: { duration: string };
  };
  const video = json.streams.find((s) => s.width);
  return {
    width: video?.width ?? 0,
    height: video?.height ?? 0,
    duration: Number(json.format.duration),
    codecs: json.streams.map((s) => s.codec_name),
  };
}

// Screenshots are build artefacts: they go beside the other test output, never into git.
export const screenshotFolder = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../build/screenshots');
