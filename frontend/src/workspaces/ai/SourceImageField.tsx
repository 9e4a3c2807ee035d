import { ImageIcon } from 'lucide-react';
import { DropZone, type PickedFile } from '../../components/DropZone';
import { AI_PICTURE_ACCEPT } from '../../lib/media';
import { pickImage } from '../../services/pickImage';

type Props = { dropId: string; file: PickedFile | null; onChange: (file: PickedFile | null) => void; required?: boolean };

// The picture a generation starts from, chosen, dropped by the page or dropped by the shell.
export function SourceImageField({ dropId, file, onChange, required = false }: Props) {
  return (
    <div className="field">
      <span className="field__label">Source Image{required ? ' (required)' : ''}</span>
      <DropZone
        compact
        label="Source Image"
        dropId={dropId}
        accept={AI_PICTURE_ACCEPT}
        file={file}
        icon={<ImageIcon size={18} aria-hidden />}
        onBrowse={pickImage}
        onChoose={(path, name) => onChange({ path, name })}
        onClear={() => onChange(null)}
      />
    </div>
  );
}
