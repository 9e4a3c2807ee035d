import { describe, expect, it } from 'vitest';
import { BridgeError } from '../bridge/errors';
import { accepts, AUDIO_ACCEPT, chooserFilter, extensionOf, fileName, IMAGE_ACCEPT, kindRefusal, loadFailureText, mediaAddress, noPictureError, shortName, VIDEO_ACCEPT } from './media';

describe('media address rule', () => {
  it.each([
    ['', undefined],
    [null, undefined],
    ['https://example.test/a.png', 'https://example.test/a.png'],
    ['http://127.0.0.1:1/x', 'http://127.0.0.1:1/x'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['blob:http://127.0.0.1/1234', 'blob:http://127.0.0.1/1234'],
    ['file:///home/u/a.mp4', 'file:///home/u/a.mp4'],
    ['/_media/?path=%2Ftmp%2Fa.mp4', '/_media/?path=%2Ftmp%2Fa.mp4'],
    ['/home/u/My Clips/ä&b.mp4', '/_media/?path=%2Fhome%2Fu%2FMy%20Clips%2F%C3%A4%26b.mp4'],
    ['/_mediafile.png', '/_media/?path=%2F_mediafile.png'],
    ['relative/clip.mov', '/_media/?path=relative%2Fclip.mov'],
  ])('%j gives %j', (value, address) => {
    expect(mediaAddress(value)).toBe(address);
  });
});

describe('file name rule', () => {
  it.each([
    ['/home/u/a.png', 'a.png'],
    ['C:\\Users\\u\\song.mp3', 'song.mp3'],
    ['/mixed\\sep/x.wav', 'x.wav'],
    ['plain.mp4', 'plain.mp4'],
    ['/home/u/folder/', '/home/u/folder/'],
    ['', ''],
  ])('%j shows as %j', (path, name) => {
    expect(fileName(path)).toBe(name);
  });
});

describe('extensions and accepted kinds', () => {
  it.each([
    ['/a/B.MKV', 'mkv', VIDEO_ACCEPT, true],
    ['/a/b.gif', 'gif', IMAGE_ACCEPT, false],
    ['/a/b.gif', 'gif', VIDEO_ACCEPT, false],
    ['/a/track.FLAC', 'flac', AUDIO_ACCEPT, true],
    ['/a.dir/noext', '', AUDIO_ACCEPT, false],
    ['/a/.mp3', '', AUDIO_ACCEPT, false],
    ['/a/photo.jpeg', 'jpeg', IMAGE_ACCEPT, true],
  ])('%j has extension %j', (path, ext, accept, accepted) => {
    expect(extensionOf(path)).toBe(ext);
    expect(accepts(accept, path)).toBe(accepted);
  });
});

describe('refusing a file of the wrong kind', () => {
  it.each([
    ['Image', IMAGE_ACCEPT, '/a/notes.txt', 'notes.txt is not a supported image file (use .png, .jpg, .jpeg or .webp)'],
    ['Image', IMAGE_ACCEPT, '/a/tone.wav', 'tone.wav is not a supported image file (use .png, .jpg, .jpeg or .webp)'],
    ['Video', VIDEO_ACCEPT, '/a/song.mp3', 'song.mp3 is not a supported video file (use .mp4, .mov, .avi, .mkv or .webm)'],
    ['Audio', AUDIO_ACCEPT, '/a/README', 'README is not a supported audio file (use .mp3, .wav, .m4a, .aac, .ogg or .flac)'],
    ['Image', IMAGE_ACCEPT, '/a/photo.JPG', null],
    ['Video', VIDEO_ACCEPT, '/a/clip one.mkv', null],
  ])('%s slot, %s', (label, accept, path, refusal) => {
    expect(kindRefusal(label, accept, path)).toBe(refusal);
  });
});

describe('long names shortened in the middle', () => {
  it.each([
    ['clip.mp4', 12, 'clip.mp4'],
    ['exactly-twelve', 14, 'exactly-twelve'],
    ['my holiday video from the coast in september 2026.mp4', 32, 'my holiday video f…mber 2026.mp4'],
    ['a-very-long-name-without-any-extension-at-all', 20, 'a-very-long-n…at-all'],
  ])('%s', (name, max, shown) => {
    const short = shortName(name, max);
    expect(short).toBe(shown);
    expect(short.length).toBeLessThanOrEqual(max);
  });
});

describe('file chooser filter text', () => {
  it.each([
    ['Image', IMAGE_ACCEPT, 'Image (*.png;*.jpg;*.jpeg;*.webp)'],
    ['Audio', AUDIO_ACCEPT, 'Audio (*.mp3;*.wav;*.m4a;*.aac;*.ogg;*.flac)'],
    ['Video', VIDEO_ACCEPT, 'Video (*.mp4;*.mov;*.avi;*.mkv;*.webm)'],
  ])('%s', (label, accept, filter) => {
    expect(chooserFilter(label, accept)).toBe(filter);
  });
});

describe('why a file failed to load', () => {
  it.each([
    ['a file that is gone', new BridgeError('the file is no longer there', 'not_found'), 'Failed to load image file: the file is no longer there'],
    ['a file that is not media', new BridgeError('it is not a picture, sound or video FFmpeg can read (ffprobe failed)', 'invalid_input'), 'Failed to load image file: it is not a picture, sound or video FFmpeg can read (ffprobe failed)'],
    ['a sound where a picture goes', noPictureError(), 'Failed to load image file: there is no picture in it'],
    ['no FFmpeg', new BridgeError('ffmpeg not available', 'unavailable'), 'Failed to load image file: FFmpeg is not available (see the FFmpeg notice)'],
    ['anything else keeps its technical words out of the zone', new BridgeError('ffprobe: signal 9', 'other'), 'Failed to load image file'],
    ['an error that is not the backend', new Error('boom'), 'Failed to load image file'],
  ])('%s', (_, cause, text) => {
    expect(loadFailureText('image', cause)).toBe(text);
  });
});
