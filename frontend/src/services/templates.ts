import { backend, type ErrorMessage, type TemplateDone, type TemplateProgress } from '../bridge/methods';

// The record a render is asked with; keys are the backend's (which reads it by hand, so
// the page keeps its type here).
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

const api = backend.TemplateService;

export const TemplateService = {
  // Runs inside the call: resolves with the published video's path once it is done.
  Render: (request: RenderRequest) => api.Render(request),
  Cancel: () => api.Cancel(),
  OpenOutputDir: () => api.OpenOutputDir(),
  // The folder the next render lands in.
  GetOutputDir: () => api.GetOutputDir(),
  // The native folder chooser; resolves with the folder now in use (unchanged when cancelled).
  ChooseOutputDir: () => api.ChooseOutputDir(),
  // The picture the render would show at `seconds`, as a PNG data address. A newer call
  // cancels a running one, which then fails with "preview frame cancelled".
  RenderPreviewFrame: (request: RenderRequest, seconds: number) => api.RenderPreviewFrame(request, seconds),
};

// The event readers take the backend's records, and still complete a field that is
// missing or not what its type says.
export type RenderProgress = { stage: string; progress: number; rendered?: number; total?: number };

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
const whole = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

export function progressOf(payload: Partial<TemplateProgress> | null): RenderProgress {
  const progress = whole(payload?.progress) ?? 0;
  return {
    stage: text(payload?.stage) ?? 'Rendering',
    progress: Math.min(1, Math.max(0, progress)),
    rendered: whole(payload?.rendered),
    total: whole(payload?.total),
  };
}

export function doneOutputOf(payload: Partial<TemplateDone> | null): string | undefined {
  return text(payload?.output);
}

export function errorMessageOf(payload: Partial<ErrorMessage> | null): string {
  return text(payload?.message) ?? 'Render failed';
}
