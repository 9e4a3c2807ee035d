import { bridge } from '../bridge/client';

// The record a render is asked with; keys are the backend's.
export type RenderRequest = {
  compositionId: string;
  templateId: string;
  quality: 'high' | 'medium' | 'fast';
  props: Record<string, unknown>;
  assets: Record<string, string>;
  outputName: string;
  codec: 'h264';
  width: number;
  height: number;
  fps: number;
  durationInFrames: number;
};

const call = <T>(method: string, ...args: unknown[]) => bridge().call<T>('TemplateService', method, ...args);

export const TemplateService = {
  // Runs inside the call: resolves with the published video's path once it is done.
  Render: (request: RenderRequest) => call<string>('Render', request),
  Cancel: () => call<null>('Cancel'),
  OpenOutputDir: () => call<null>('OpenOutputDir'),
  // The folder the next render lands in.
  GetOutputDir: () => call<string>('GetOutputDir'),
  // The native folder chooser; resolves with the folder now in use (unchanged when cancelled).
  ChooseOutputDir: () => call<string>('ChooseOutputDir'),
  // The picture the render would show at `seconds`, as a PNG data address. A newer call
  // cancels a running one, which then fails with "preview frame cancelled".
  RenderPreviewFrame: (request: RenderRequest, seconds: number) => call<string>('RenderPreviewFrame', request, seconds),
};

// The event readers: a payload may lack any field, or be null.
export type RenderProgress = { stage: string; progress: number; rendered?: number; total?: number };

export function progressOf(payload: unknown): RenderProgress {
  const p = (payload ?? {}) as { stage?: unknown; message?: unknown; progress?: unknown; rendered?: unknown; total?: unknown };
  const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
  const whole = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
  const progress = whole(p.progress) ?? 0;
  return {
    stage: text(p.stage) ?? text(p.message) ?? 'Rendering',
    progress: Math.min(1, Math.max(0, progress)),
    rendered: whole(p.rendered),
    total: whole(p.total),
  };
}

export function doneOutputOf(payload: unknown): string | undefined {
  const p = (payload ?? {}) as { outputPath?: unknown; output?: unknown };
  const path = typeof p.outputPath === 'string' && p.outputPath ? p.outputPath : p.output;
  return typeof path === 'string' && path ? path : undefined;
}

export function errorMessageOf(payload: unknown): string {
  const message = (payload as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : 'Render failed';
}
