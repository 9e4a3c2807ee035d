import { describe, expect, it } from 'vitest';
import { appendListEntry, removeListEntry, renderProps, setListEntry, setSingleFile, type TemplateFiles } from './templateAssets';

const empty: TemplateFiles = { values: { images: [], secondsPerImage: 3 }, assets: {} };
const three = [1, 2, 3].reduce((state, i) => appendListEntry(state, 'images', `/m/${i}.png`), empty);

describe('list entries', () => {
  it('appends each file under the next index', () => {
    expect(three.values.images).toEqual(['/m/1.png', '/m/2.png', '/m/3.png']);
    expect(three.assets).toEqual({ 'images.0': '/m/1.png', 'images.1': '/m/2.png', 'images.2': '/m/3.png' });
  });
  it('removing the second moves the third down', () => {
    const removed = removeListEntry(three, 'images', 1);
    expect(removed.values.images).toEqual(['/m/1.png', '/m/3.png']);
    expect(removed.assets).toEqual({ 'images.0': '/m/1.png', 'images.1': '/m/3.png' });
  });
  it('removing the first of an empty entry and a file keeps the file under the new index', () => {
    const state = setListEntry(appendListEntry(appendListEntry(empty, 'images'), 'images'), 'images', 1, '/m/x.png');
    expect(state.values.images).toEqual(['', '/m/x.png']);
    const removed = removeListEntry(state, 'images', 0);
    expect(removed).toEqual({ values: { images: ['/m/x.png'], secondsPerImage: 3 }, assets: { 'images.0': '/m/x.png' } });
  });
  it('leaves other assets alone', () => {
    const withAudio = setSingleFile(three, 'audioPath', '/m/a.mp3');
    expect(removeListEntry(withAudio, 'images', 0).assets.audioPath).toBe('/m/a.mp3');
  });
});

describe('single files', () => {
  it('stores and clears the path as value and asset', () => {
    const set = setSingleFile(empty, 'audioPath', '/m/a.wav');
    expect(set.values.audioPath).toBe('/m/a.wav');
    expect(set.assets).toEqual({ audioPath: '/m/a.wav' });
    const cleared = setSingleFile(set, 'audioPath', null);
    expect(cleared).toEqual(empty);
  });
});

describe('render properties', () => {
  it.each([
    ['a full list and a file are left out', setSingleFile(three, 'audioPath', '/a.mp3'), { secondsPerImage: 3 }],
    ['an empty list stays', empty, { images: [], secondsPerImage: 3 }],
    ['a list with an empty entry stays', appendListEntry(three, 'images'), { images: ['/m/1.png', '/m/2.png', '/m/3.png', ''], secondsPerImage: 3 }],
    ['a plain value stays', { values: { text: 'hi', audioPath: '' }, assets: {} }, { text: 'hi', audioPath: '' }],
  ])('%s', (_, state, props) => {
    expect(renderProps(state)).toEqual(props);
  });
});
