import { renderProps } from '../../lib/templateAssets';
import type { RenderRequest } from '../../services/templates';
import type { TemplateStudio } from './useTemplateStudio';

// What the studio's current template, values, files, format and length ask the renderer
// for: the render dialog's request, and the one an exact frame is drawn from.
export function renderRequestOf(studio: TemplateStudio): RenderRequest {
  const { template, state } = studio;
  return {
    compositionId: template.id,
    templateId: template.id,
    quality: 'medium',
    props: renderProps(state),
    assets: { ...state.assets },
    outputName: '',
    codec: 'h264',
    width: studio.width,
    height: studio.height,
    fps: studio.fps,
    durationInFrames: studio.frames,
  };
}
