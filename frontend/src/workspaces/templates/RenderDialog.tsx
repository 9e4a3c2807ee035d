import { useEffect, useRef } from 'react';
import { AlertTriangle, FolderOpen, X } from 'lucide-react';
import { fileName, mediaAddress } from '../../lib/media';
import { durationLine } from '../../lib/templateTiming';
import type { RenderRequest } from '../../services/templates';
import { TemplateService } from '../../services/templates';
import { VideoService } from '../../services/video';
import { TEMPLATES } from './definitions';
import { useOutputFolder } from './useOutputFolder';
import { useRenderDialog, type RenderState } from './useRenderDialog';
import { useSaveCopy } from './useSaveCopy';

const logFailure = (what: string) => (error: unknown) => console.error(what, error);

const LEAD: Record<RenderState['kind'], string> = {
  idle: 'Export this template with the selected format and duration.',
  rendering: 'Rendering, please keep this window open.',
  done: 'Render complete.',
  cancelled: 'Nothing was written.',
  error: 'Export this template with the selected format and duration.',
};

export function RenderDialog({ request, onClose }: { request: RenderRequest; onClose: () => void }) {
  const { state, render, cancel, reset } = useRenderDialog(request);
  const output = useOutputFolder();
  const rendering = state.kind === 'rendering';
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (rendering) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [rendering, onClose]);
  useEffect(() => box.current?.focus(), []);

  return (
    <div className="tpl-backdrop" onClick={(event) => event.target === event.currentTarget && !rendering && onClose()}>
      <div ref={box} className="tpl-dialog" role="dialog" aria-modal="true" aria-labelledby="tpl-dialog-title" tabIndex={-1}>
        <header className="tpl-dialog__head">
          <div>
            <h2 id="tpl-dialog-title">Render to MP4</h2>
            <p className="tpl-dialog__lead">{LEAD[state.kind]}</p>
          </div>
          <button type="button" className="icon-button" aria-label="Close" disabled={rendering} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </header>
        {state.kind === 'idle' && (
          <>
            <dl className="tpl-summary">
              <dt>Template</dt>
              <dd>{TEMPLATES.find((t) => t.id === request.templateId)?.label ?? request.templateId}</dd>
              <dt>Format</dt>
              <dd className="mono">
                {request.width} x {request.height}
              </dd>
              <dt>Duration</dt>
              <dd className="mono">{durationLine(request.durationInFrames, request.fps)}</dd>
              <dt>Files</dt>
              <dd>{Object.values(request.assets).map(fileName).join(', ') || 'None'}</dd>
              <dt>Saved to</dt>
              <dd className="tpl-summary__folder">
                <span className="mono" aria-label="Output folder" title={output.folder ?? undefined}>
                  {output.folder ?? '…'}
                </span>
                <button type="button" className="button" onClick={() => void output.change()}>
                  Change...
                </button>
              </dd>
            </dl>
            <div className="tpl-dialog__actions">
              <button type="button" className="button" onClick={() => void TemplateService.OpenOutputDir().catch(logFailure('Opening the output folder failed:'))}>
                <FolderOpen size={15} aria-hidden /> Reveal output folder
              </button>
              <button type="button" className="button button--primary" onClick={() => void render()}>
                Render
              </button>
            </div>
          </>
        )}
        {state.kind === 'rendering' && (
          <div className="tpl-rendering">
            <div className="tpl-rendering__line">
              <span>{state.stage}</span>
              <span className="mono">{Math.round(state.progress * 100)}%</span>
            </div>
            <div className="progress__track" role="progressbar" aria-label="Render progress" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(state.progress * 100)}>
              <div className="progress__fill" style={{ width: `${state.progress * 100}%` }} />
            </div>
            {state.rendered !== undefined && state.total !== undefined && (
              <p className="tpl-rendering__frames mono">
                Frame {state.rendered} of {state.total}
              </p>
            )}
            <div className="tpl-dialog__actions">
              <button type="button" className="button" onClick={() => void cancel()}>
                Cancel
              </button>
            </div>
          </div>
        )}
        {state.kind === 'done' && (
          <div className="tpl-done">
            <video className="tpl-done__video" src={mediaAddress(state.output)} controls autoPlay loop />
            <p className="tpl-done__path mono" title={state.output}>
              {state.output}
            </p>
            <div className="tpl-dialog__actions">
              <button type="button" className="button" onClick={() => void VideoService.OpenInFileManager(state.output).catch(logFailure('Opening the file manager failed:'))}>
                Reveal in file manager
              </button>
              <SaveCopyButton path={state.output} />
              <button type="button" className="button button--primary" onClick={reset}>
                Render again
              </button>
            </div>
          </div>
        )}
        {state.kind === 'cancelled' && (
          <div className="tpl-cancelled" role="status">
            <p>Cancelled</p>
            <div className="tpl-dialog__actions">
              <button type="button" className="button button--primary" onClick={reset}>
                Render again
              </button>
            </div>
          </div>
        )}
        {state.kind === 'error' && (
          <div className="tpl-error" role="alert">
            <AlertTriangle size={18} aria-hidden className="tpl-error__icon" />
            <pre className="tpl-error__message">{state.message}</pre>
            <div className="tpl-dialog__actions">
              <button type="button" className="button button--primary" onClick={reset}>
                Try again
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

function SaveCopyButton({ path }: { path: string }) {
  const { state, save } = useSaveCopy(path);
  return (
    <>
      <button type="button" className="button" onClick={() => void save()}>
        Save a copy
      </button>
      {state.kind === 'saved' && (
        <p className="tpl-done__copy mono" role="status">
          Copy saved: {state.path}
        </p>
      )}
      {state.kind === 'failed' && (
        <p className="tpl-done__copy" role="alert">
          {state.message}
        </p>
      )}
    </>
  );
}
