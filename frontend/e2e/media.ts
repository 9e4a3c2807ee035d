import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// Small media made by the real ffmpeg, so every run starts from files whose sizes and
// lengths are known exactly. They are made once per test worker and each test gets its
// own copy, which it may change or delete.
export type Media = { image: string; audio: string; video: string; mkv: string; gif: string };

function ffmpeg(...args: string[]) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

const names: Media = {
  image: 'landscape.png',
  audio: 'tone.wav',
  video: 'clip.mp4',
  mkv: 'other clip.mkv',
  gif: 'anim.gif',
};

let made: string | undefined;

export function makeMedia(folder: string): Media {
  if (made === undefined) {
    made = mkdtempSync(path.join(tmpdir(), 'kadrilux-e2e-media-'));
    const folderMade = made;
    process.once('exit', () => rmSync(folderMade, { recursive: true, force: true }));
    renderMedia(folderMade);
  }
  mkdirSync(folder, { recursive: true });
  cpSync(made, folder, { recursive: true });
  return inFolder(folder);
}

function inFolder(folder: string): Media {
  return Object.fromEntries(Object.entries(names).map(([kind, name]) => [kind, path.join(folder, name)])) as Media;
}

function renderMedia(folder: string) {
  const media = inFolder(folder);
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
