// The page's own description of the four templates: the settings form is built from
// these fields, and dropped files go to their file fields.
import { outlineByDefault } from '../../lib/textLayout';
import { captionSeconds, slideshowSeconds } from '../../lib/templateTiming';
import type { MediaKind } from '../../lib/dropKind';
import type { Values } from '../../lib/templateAssets';

export type TemplateId = 'TextOverlay' | 'AnimatedCaption' | 'KenBurnsSlideshow' | 'WaveformVisualizer';

export type Field =
  | { key: string; kind: 'text'; label: string; multiline?: boolean; hint?: string; transcribe?: boolean }
  | { key: string; kind: 'number'; label: string; min: number; max: number; step: number }
  | { key: string; kind: 'choice'; label: string; options: string[] }
  // `fallback`: what the switch shows, and the renderer does, while the user has not set it.
  | { key: string; kind: 'switch'; label: string; fallback?: (values: Values) => boolean }
  | { key: string; kind: 'colour'; label: string }
  | { key: string; kind: 'file'; label: string; media: MediaKind }
  | { key: string; kind: 'files'; label: string; media: MediaKind };

export type TemplateDefinition = {
  id: TemplateId;
  label: string;
  description: string;
  preset: string;
  baseSeconds: number;
  // The length the settings imply, for templates whose length is not chosen.
  derivedSeconds?: (values: Values) => number;
  fields: Field[];
  initial: Values;
};

export const TEMPLATES: TemplateDefinition[] = [
  {
    id: 'TextOverlay',
    label: 'Text Overlay',
    description: 'Animated headline or quote, optional Ken Burns image background.',
    preset: '1:1',
    baseSeconds: 5,
    fields: [
      { key: 'text', kind: 'text', label: 'Text', multiline: true },
      { key: 'fontSize', kind: 'number', label: 'Font size', min: 24, max: 220, step: 2 },
      { key: 'fontWeight', kind: 'choice', label: 'Font weight', options: ['400', '600', '700', '800', '900'] },
      { key: 'textAlign', kind: 'choice', label: 'Text align', options: ['left', 'center', 'right'] },
      { key: 'gradient', kind: 'switch', label: 'Gradient text' },
      { key: 'gradientFrom', kind: 'colour', label: 'Gradient from' },
      { key: 'gradientTo', kind: 'colour', label: 'Gradient to' },
      { key: 'textColor', kind: 'colour', label: 'Text color' },
      { key: 'backgroundColor', kind: 'colour', label: 'Background' },
      { key: 'imagePath', kind: 'file', label: 'Background image', media: 'image' },
      { key: 'kenBurns', kind: 'switch', label: 'Ken Burns zoom' },
    ],
    initial: {
      text: 'Make videos\nwith Kadrilux',
      fontSize: 132,
      fontWeight: '800',
      textAlign: 'center',
      gradient: true,
      gradientFrom: '#64ffda',
      gradientTo: '#48b8e0',
      textColor: '#ffffff',
      backgroundColor: '#0f1523',
      kenBurns: true,
    },
  },
  {
    id: 'AnimatedCaption',
    label: 'Animated Caption',
    description: 'Word-by-word caption burn-in with TikTok, Reels, Minimal, and Subtitle styles.',
    preset: '9:16',
    baseSeconds: 6,
    derivedSeconds: (v) => captionSeconds(v.caption, v.wordDuration, v.words),
    fields: [
      { key: 'videoPath', kind: 'file', label: 'Video', media: 'video' },
      { key: 'audioPath', kind: 'file', label: 'Music', media: 'audio' },
      {
        key: 'caption',
        kind: 'text',
        label: 'Caption text',
        multiline: true,
        hint: 'Words are split at spaces: text written without spaces shows as one word per run.',
        transcribe: true,
      },
      { key: 'style', kind: 'choice', label: 'Caption style', options: ['tiktok', 'reels', 'minimal', 'subtitle'] },
      { key: 'position', kind: 'choice', label: 'Position', options: ['top', 'middle', 'bottom'] },
      { key: 'highlightColor', kind: 'colour', label: 'Highlight color' },
      { key: 'baseColor', kind: 'colour', label: 'Word color' },
      { key: 'backgroundColor', kind: 'colour', label: 'BG (no video)' },
      { key: 'wordDuration', kind: 'number', label: 'Frames per word', min: 3, max: 30, step: 1 },
      { key: 'outline', kind: 'switch', label: 'Text outline', fallback: (v) => outlineByDefault(v.style) },
    ],
    initial: {
      caption: 'Animated captions made with Kadrilux',
      style: 'reels',
      position: 'middle',
      highlightColor: '#ffd93d',
      baseColor: '#ffffff',
      backgroundColor: '#000000',
      wordDuration: 8,
    },
  },
  {
    id: 'KenBurnsSlideshow',
    label: 'Slideshow (Ken Burns)',
    description: 'Multi-image slideshow with pan, zoom, and crossfade or slide transitions.',
    preset: '1:1',
    baseSeconds: 6,
    derivedSeconds: (v) => slideshowSeconds(v.images, v.secondsPerImage, v.transitionDuration),
    fields: [
      { key: 'images', kind: 'files', label: 'Images', media: 'image' },
      { key: 'audioPath', kind: 'file', label: 'Audio', media: 'audio' },
      { key: 'secondsPerImage', kind: 'number', label: 'Seconds per image', min: 1, max: 8, step: 0.5 },
      { key: 'transitionDuration', kind: 'number', label: 'Transition seconds', min: 0.2, max: 2, step: 0.1 },
      { key: 'transitionType', kind: 'choice', label: 'Transition type', options: ['fade', 'slide'] },
      { key: 'zoomAmount', kind: 'number', label: 'Zoom amount', min: 0, max: 0.5, step: 0.05 },
      { key: 'backgroundColor', kind: 'colour', label: 'Letterbox color' },
      { key: 'vignette', kind: 'switch', label: 'Vignette overlay' },
    ],
    initial: {
      images: [],
      secondsPerImage: 3,
      transitionDuration: 0.6,
      transitionType: 'fade',
      zoomAmount: 0.15,
      backgroundColor: '#000000',
      vignette: true,
    },
  },
  {
    id: 'WaveformVisualizer',
    label: 'Waveform Visualizer',
    description: 'Web Audio bars or radial visualization with an optional album cover.',
    preset: '1:1',
    baseSeconds: 6,
    fields: [
      { key: 'audioPath', kind: 'file', label: 'Audio file', media: 'audio' },
      { key: 'coverImage', kind: 'file', label: 'Cover image', media: 'image' },
      { key: 'mode', kind: 'choice', label: 'Visualization', options: ['bars', 'circle'] },
      { key: 'barCount', kind: 'number', label: 'Number of bars', min: 16, max: 256, step: 8 },
      { key: 'smoothing', kind: 'number', label: 'Smoothing', min: 0.1, max: 0.95, step: 0.05 },
      { key: 'amplitude', kind: 'number', label: 'Amplitude', min: 0.5, max: 6, step: 0.1 },
      { key: 'primaryColor', kind: 'colour', label: 'Bar color' },
      { key: 'secondaryColor', kind: 'colour', label: 'Bar gradient end' },
      { key: 'backgroundColor', kind: 'colour', label: 'Background' },
      { key: 'title', kind: 'text', label: 'Title (optional)' },
    ],
    initial: {
      audioPath: '',
      mode: 'bars',
      barCount: 64,
      smoothing: 0.7,
      amplitude: 2.5,
      primaryColor: '#64ffda',
      secondaryColor: '#48b8e0',
      backgroundColor: '#0d1117',
      title: '',
    },
  },
];

// A size of the user's own, when "Custom" is chosen: what the renderer takes.
export const CUSTOM = 'Custom';
export const CUSTOM_LIMITS = { min: 16, max: 4096 };
export const customSizeProblem = (size: { width: number; height: number }) =>
  [size.width, size.height].every((n) => Number.isInteger(n) && n % 2 === 0 && n >= CUSTOM_LIMITS.min && n <= CUSTOM_LIMITS.max)
    ? null
    : `Width and height must be even numbers from ${CUSTOM_LIMITS.min} to ${CUSTOM_LIMITS.max}.`;

export const definitionOf = (id: TemplateId) => TEMPLATES.find((t) => t.id === id)!;
