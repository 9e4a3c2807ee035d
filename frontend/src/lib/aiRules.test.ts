import { describe, expect, it } from 'vitest';
import type { OmniConversation, VideoModel } from '../services/genai';
import type { RunwayModel } from '../services/runway';
import {
  conversationLabel,
  isCancelled,
  keepResultCount,
  keepVeoDuration,
  keepVeoModel,
  maxResults,
  runwayMaxDuration,
  runwayTextOnly,
  runwayVideoCost,
  runwayVideoSizes,
  takeReferenceImages,
  turnsText,
  veoDurations,
  veoModels,
} from './aiRules';
import { BridgeError } from '../bridge/errors';

const video = (id: string, durations: number[]): VideoModel => ({ id, name: id, description: '', aspectRatios: [], durations });
const ALL_SIZES = ['1280:720', '720:1280', '1104:832', '960:960', '832:1104', '1584:672'];
const runway = (id: string, creditsPerSec: number, requiresImage: boolean, textOnly: string[] | null, maxDuration = 10): RunwayModel => ({
  id,
  name: id,
  creditsPerSec,
  requiresImage,
  supportsTextOnly: !requiresImage,
  ratios: ALL_SIZES,
  ratiosTextOnly: textOnly,
  maxDuration,
});
const GEN45 = runway('gen4.5', 12, false, ['1280:720', '720:1280']);
const TURBO = runway('gen4_turbo', 5, true, null);

describe('Veo durations', () => {
  it.each([
    [8, [4, 6], 4],
    [8, [4, 6, 8], 8],
    [6, [4, 6, 8], 6],
    [5, [4, 6, 8], 8],
    [10, [6, 4], 6],
    [8, [], 8],
  ])('%d with %j offered becomes %d', (selected, offered, kept) => {
    expect(keepVeoDuration(selected, offered)).toBe(kept);
  });

  it('takes 4, 6 and 8 when a model names none', () => {
    expect(veoDurations(video('veo', []))).toEqual([4, 6, 8]);
    expect(veoDurations(undefined)).toEqual([4, 6, 8]);
    expect(veoDurations(video('veo', [4, 6]))).toEqual([4, 6]);
  });
});

describe('Veo models', () => {
  const list = [video('gemini-omni-flash', [10]), video('veo-3.1-generate-preview', [8]), video('veo-3.1-fast-generate-preview', [8])];
  it('never offers Omni', () => {
    expect(veoModels(list).map((m) => m.id)).toEqual(['veo-3.1-generate-preview', 'veo-3.1-fast-generate-preview']);
  });
  it.each([
    ['veo-3.1-fast-generate-preview', list, 'veo-3.1-fast-generate-preview'],
    ['veo-2', list, 'veo-3.1-generate-preview'],
    ['gemini-omni-flash', list, 'veo-3.1-generate-preview'],
    ['gemini-omni-flash', [], 'veo-3.1-generate-preview'],
    ['veo-3.1-fast-generate-preview', [], 'veo-3.1-fast-generate-preview'],
  ])('%s becomes %s', (selected, models, kept) => {
    expect(keepVeoModel(selected as string, models as VideoModel[])).toBe(kept);
  });
});

describe('Google result counts', () => {
  it.each([
    [4, 2, 2],
    [1, 2, 1],
    [3, 4, 3],
  ])('%d with a maximum of %d becomes %d', (selected, max, kept) => {
    expect(keepResultCount(selected, max)).toBe(kept);
  });
  it('allows four when the model is unknown', () => {
    expect(maxResults(undefined)).toBe(4);
    expect(maxResults({ id: 'x', name: 'x', description: '', maxResults: 1, aspectRatios: [], supportsEdit: false, supportsImage: false })).toBe(1);
  });
});

describe('Runway video sizes, durations and cost', () => {
  it.each([
    ['text mode', GEN45, false, false, ['1280:720', '720:1280']],
    ['image mode without an image', GEN45, true, false, ['1280:720', '720:1280']],
    ['image mode with an image', GEN45, true, true, ALL_SIZES],
    ['a model that needs an image', TURBO, false, false, ALL_SIZES],
    ['a model that has no text-only sizes', runway('x', 1, false, []), false, false, ALL_SIZES],
  ])('%s', (_, model, imageMode, hasImage, sizes) => {
    expect(runwayVideoSizes({ model: model as RunwayModel, imageMode: imageMode as boolean, hasImage: hasImage as boolean, duration: 5 })).toEqual(sizes);
  });

  it('is text-only only with a model that can do without an image and has none', () => {
    expect(runwayTextOnly({ model: undefined, imageMode: false, hasImage: false, duration: 5 })).toBe(false);
    expect(runwayTextOnly({ model: TURBO, imageMode: false, hasImage: false, duration: 5 })).toBe(false);
    expect(runwayTextOnly({ model: GEN45, imageMode: true, hasImage: true, duration: 5 })).toBe(false);
    expect(runwayTextOnly({ model: GEN45, imageMode: false, hasImage: true, duration: 5 })).toBe(true);
  });

  it.each([
    [GEN45, 5, 60],
    [GEN45, 10, 120],
    [TURBO, 2, 10],
    [undefined, 5, null],
  ])('costs %#', (model, duration, cost) => {
    expect(runwayVideoCost(model, duration)).toBe(cost);
  });

  it('lets the duration go up to the model maximum, or 10 without a model', () => {
    expect(runwayMaxDuration(runway('short', 1, false, null, 8))).toBe(8);
    expect(runwayMaxDuration(undefined)).toBe(10);
  });
});

describe('Omni conversations and references', () => {
  const conversation = (prompt: string, turns: string[]): OmniConversation => ({
    id: 'c-1',
    createdAt: 0,
    prompt,
    aspectRatio: '9:16',
    durationSec: 10,
    references: null,
    turns: turns.length ? turns.map((p, index) => ({ index, prompt: p, resultPath: `/v/${index}.mp4`, createdAt: 0 })) : null,
  });
  it.each([
    [conversation('A violinist', ['A violinist', 'Hide the violin']), 'A violinist'],
    [conversation('', ['first', 'Hide the violin']), 'Hide the violin'],
    [conversation('', []), 'c-1'],
  ])('labels %#', (c, label) => {
    expect(conversationLabel(c)).toBe(label);
  });
  it.each([
    [0, '0 turns'],
    [1, '1 turn'],
    [2, '2 turns'],
  ])('%d turns read %s', (n, text) => {
    expect(turnsText(n)).toBe(text);
  });
  it('takes dropped images in order up to the free places', () => {
    // HEIC and TIFF are no pictures the providers are sent: they were labelled PNG.
    const names = ['/a/one.PNG', '/a/notes.txt', '/a/two.heic', '/a/three.jpeg', '/a/four.tiff', '/a/five.WebP', '/a/six.jpg'];
    expect(takeReferenceImages(names, 0)).toEqual(['/a/one.PNG', '/a/three.jpeg', '/a/five.WebP', '/a/six.jpg']);
    expect(takeReferenceImages(names, 3)).toEqual(['/a/one.PNG', '/a/three.jpeg']);
    expect(takeReferenceImages(names, 5)).toEqual([]);
    expect(takeReferenceImages(['/a/png', '/a/x.png.mp4'], 0)).toEqual([]);
  });
  it('knows a cancellation by its code, never by its words', () => {
    expect(isCancelled(new BridgeError('dialog closed', 'cancelled'))).toBe(true);
    expect(isCancelled(new Error('dialog Cancelled by user'))).toBe(false);
    expect(isCancelled(new Error('permission denied'))).toBe(false);
  });
});
