import { useMemo, useState } from 'react';
import { AudioWaveform, Captions, CheckCircle2, Images, Type, XCircle, type LucideIcon } from 'lucide-react';
import { placeFile } from '../../lib/dropKind';
import { fileName } from '../../lib/media';
import type { RenderRequest } from '../../services/templates';
import { useWorkspaceActive } from '../../shell/useWorkspaceActive';
import { SidebarSection } from '../shared/Sections';
import { CustomSize } from './CustomSize';
import { FORMATS, formatTitle } from '../../lib/formats';
import { CUSTOM, customSizeProblem, TEMPLATES, type TemplateId } from './definitions';
import { ExactFrameBar } from './ExactFrameBar';
import { PreviewDropArea } from './PreviewDropArea';
import { TemplatePreview } from './TemplatePreview';
import { RenderDialog } from './RenderDialog';
import { renderRequestOf } from './renderRequest';
import { SettingsForm } from './SettingsForm';
import { slotsOf, useTemplateStudio } from './useTemplateStudio';
import { useExactFrame } from './useExactFrame';
import { usePlayback } from './usePlayback';
import { useToast } from './useToast';
import '../../styles/templates.css';

const ICONS: Record<TemplateId, LucideIcon> = {
  TextOverlay: Type,
  AnimatedCaption: Captions,
  KenBurnsSlideshow: Images,
  WaveformVisualizer: AudioWaveform,
};

export function TemplateStudio() {
  const studio = useTemplateStudio();
  const active = useWorkspaceActive();
  const { template, state } = studio;
  const { toast, show } = useToast();
  const [dialog, setDialog] = useState<RenderRequest | null>(null);
  const slots = slotsOf(template, state);
  const Icon = ICONS[template.id];
  const derived = template.derivedSeconds !== undefined;
  const sizeProblem = state.preset === CUSTOM ? customSizeProblem(state.custom) : null;

  const place = (path: string, name: string, type?: string) => {
    const placed = placeFile(slotsOf(template, studio.state), name, type);
    if (!placed.ok) return show(placed.message, 'error');
    if (placed.slot.list) studio.addEntry(placed.slot.key, path);
    else studio.setFile(placed.slot.key, path);
    show(`Added ${fileName(name)} → ${placed.slot.label}`, 'success');
  };

  const request = renderRequestOf(studio);
  const exact = useExactFrame(request, (message) => show(message, 'error'));
  const playback = usePlayback(exact.at, exact.setAt, studio.frames / studio.fps);
  const openDialog = () => setDialog(request);

  const frame = useMemo(() => ({ width: studio.width, height: studio.height }), [studio.width, studio.height]);
  // Hidden behind another tab the studio keeps its work but plays nothing.
  const preview = active && (
    <TemplatePreview
      id={template.id}
      values={state.values}
      assets={state.assets}
      frame={frame}
      seconds={studio.seconds}
      frames={studio.frames}
      fps={studio.fps}
      time={exact.at}
      playing={playback.playing && active}
      exact={exact.png}
    />
  );

  return (
    <section className="workspace templates" aria-label="Templates">
      <div className="workspace__grid">
        <div className="workspace__main">
          <div className="preview tpl-stage">
            {slots.length > 0 ? (
              <PreviewDropArea slots={slots} place={place} onSaveFailed={(name) => show(`Failed to load ${name}`, 'error')}>
                {preview}
              </PreviewDropArea>
            ) : (
              <div className="tpl-drop">{preview}</div>
            )}
            <ExactFrameBar exact={exact} playback={playback} />
            <div className="tpl-caption">
              <Icon size={18} aria-hidden className="tpl-caption__icon" />
              <div>
                <h2 className="tpl-caption__title">{template.label}</h2>
                <p className="tpl-caption__text">{template.description}</p>
              </div>
            </div>
          </div>
        </div>
        <aside className="sidebar">
          <SidebarSection title="Template">
            <div className="tpl-choices">
              {TEMPLATES.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  className={t.id === template.id ? 'tpl-choice tpl-choice--active' : 'tpl-choice'}
                  aria-pressed={t.id === template.id}
                  onClick={() => studio.select(t.id)}
                >
                  <span className="tpl-choice__label">{t.label}</span>
                </button>
              ))}
            </div>
          </SidebarSection>
          <SidebarSection title="Format">
            <div className="presets presets--start" role="group" aria-label="Format presets">
              {FORMATS.map((p) => (
                <button
                  key={p.label}
                  type="button"
                  className={state.preset === p.label ? 'preset preset--active' : 'preset'}
                  aria-pressed={state.preset === p.label}
                  title={formatTitle(p.label)}
                  onClick={() => studio.setPreset(p.label)}
                >
                  <span className="preset__label">{p.label}</span>
                </button>
              ))}
              <button
                type="button"
                className={state.preset === CUSTOM ? 'preset preset--active' : 'preset'}
                aria-pressed={state.preset === CUSTOM}
                title="A size of your own"
                onClick={() => studio.setPreset(CUSTOM)}
              >
                <span className="preset__label">{CUSTOM}</span>
              </button>
            </div>
            {state.preset === CUSTOM && <CustomSize studio={studio} />}
          </SidebarSection>
          <section className="sidebar__section" aria-label="Duration">
            <h3 className="sidebar__title">
              Duration {derived && <span className="tpl-tag">auto</span>}
            </h3>
            <div className="volume">
              <input
                type="range"
                aria-label="Duration"
                min={1}
                max={30}
                step={0.5}
                value={studio.seconds}
                disabled={derived}
                onChange={(e) => studio.setSeconds(Number(e.target.value))}
              />
              <span className="volume__value mono" data-testid="template-duration">
                {studio.seconds.toFixed(1)}s
              </span>
            </div>
            {derived && <p className="tpl-note">Calculated from the caption or slideshow settings.</p>}
          </section>
          <SidebarSection title="Settings">
            <SettingsForm studio={studio} />
          </SidebarSection>
          <div className="tpl-actions">
            <button type="button" className="button" onClick={studio.reset}>
              Reset template
            </button>
            <button type="button" className="button button--primary" onClick={openDialog} disabled={sizeProblem !== null}>
              Render to MP4
            </button>
          </div>
        </aside>
      </div>
      {toast && (
        <div key={toast.id} className={`tpl-toast tpl-toast--${toast.kind}`} role="status">
          {toast.kind === 'success' ? <CheckCircle2 size={16} aria-hidden /> : <XCircle size={16} aria-hidden />}
          <span>{toast.text}</span>
        </div>
      )}
      {dialog && <RenderDialog request={dialog} onClose={() => setDialog(null)} />}
    </section>
  );
}
