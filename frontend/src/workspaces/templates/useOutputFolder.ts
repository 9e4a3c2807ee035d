import { useEffect, useState } from 'react';
import { TemplateService } from '../../services/templates';

// The folder renders land in, and "Change..." through the native folder chooser.
export function useOutputFolder() {
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    TemplateService.GetOutputDir().then(
      (dir) => live && setFolder(dir),
      (error) => console.error('Reading the output folder failed:', error),
    );
    return () => {
      live = false;
    };
  }, []);
  const change = () =>
    TemplateService.ChooseOutputDir().then(setFolder, (error) => console.error('Choosing the output folder failed:', error));
  return { folder, change };
}
