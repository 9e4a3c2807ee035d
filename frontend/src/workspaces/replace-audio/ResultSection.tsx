import { Pause, Play } from 'lucide-react';
import { formatClock } from '../../lib/time';
import { SidebarSection } from '../shared/Sections';

type Props = { length: number; playing: boolean; canPreview: boolean; onToggle: () => void };

// What the export will be, before it is made: its length, and a preview to hear it.
export function ResultSection({ length, playing, canPreview, onToggle }: Props) {
  return (
    <SidebarSection title="Result">
      <p className="result__length">
        Output length: <span className="mono">{formatClock(length)}</span>
      </p>
      <button type="button" className="button button--small" disabled={!canPreview} aria-pressed={playing} onClick={onToggle}>
        {playing ? <Pause size={14} aria-hidden /> : <Play size={14} aria-hidden />}
        {playing ? 'Stop preview' : 'Preview result'}
      </button>
    </SidebarSection>
  );
}
