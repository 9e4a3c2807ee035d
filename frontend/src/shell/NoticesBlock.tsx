import { useRef, useState } from 'react';

const NOTICES_PATH = '/legal/THIRD_PARTY_NOTICES.txt';
const UNAVAILABLE = 'Notices are unavailable. Please reinstall the application.';
// Where the release publishes the sources and rebuild scripts of the Linux x86-64 FFmpeg
// build that "Download FFmpeg" fetches (its licence asks for them); set when the page is
// built (see vite.config.ts).
const FFMPEG_SOURCE_ARCHIVE = import.meta.env.VITE_FFMPEG_SOURCE_ARCHIVE;

async function fetchNotices(): Promise<string> {
  const response = await fetch(NOTICES_PATH);
  if (!response.ok) throw new Error('Missing packaged notices');
  return response.text();
}

export function NoticesBlock() {
  const [text, setText] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const asked = useRef(false);

  const onToggle = (event: React.SyntheticEvent<HTMLDetailsElement>) => {
    if (!event.currentTarget.open || asked.current) return;
    asked.current = true;
    fetchNotices().then(setText, (error) => {
      console.error('Notices unavailable:', error);
      setFailed(true);
    });
  };

  return (
    <details className="notices" onToggle={onToggle}>
      <summary>Third-party licenses and notices</summary>
      <div className="notices__body">
        <pre className="notices__text">{failed ? UNAVAILABLE : (text ?? 'Loading packaged notices…')}</pre>
        <a href={FFMPEG_SOURCE_ARCHIVE} target="_blank" rel="noreferrer">
          Source and rebuild materials of the downloadable FFmpeg (Linux x86-64)
        </a>
      </div>
    </details>
  );
}
