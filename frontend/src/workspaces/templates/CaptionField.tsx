import { useEffect, useState } from 'react';
import { CaptionService, type SubtitleFormat, type TimedWord, type TranscribeEngine } from '../../services/captions';
import { VideoService } from '../../services/video';
import { captionOf, clock, editWord, splitWord, transcribableMedia, wordsOf } from '../../lib/timedWords';
import { useKeyFlags } from '../shared/useKeyFlags';
import { type Field } from './definitions';
import type { TemplateStudio } from './useTemplateStudio';
import { useTranscription } from './useTranscription';

const ENGINES: { key: TranscribeEngine; label: string }[] = [
  { key: 'offline', label: 'Offline (English, rough)' },
  { key: 'google', label: 'Google (accurate, uses your key)' },
];

// The caption text with what fills it from speech: Transcribe on the video's or audio's
// sound, the words with their times (each word's text editable, its times kept), and
// subtitle files of them.
export function CaptionField({ field, studio }: { field: Extract<Field, { kind: 'text' }>; studio: TemplateStudio }) {
  const { values, assets } = studio.state;
  const text = typeof values[field.key] === 'string' ? (values[field.key] as string) : '';
  const words = wordsOf(values.words);
  const media = transcribableMedia(assets);
  const keys = useKeyFlags();
  const [engine, setEngine] = useState<TranscribeEngine>('offline');
  const [notice, setNotice] = useState<string | null>(null);
  const id = `template-field-${studio.template.id}-${field.key}`;

  const transcription = useTranscription((found) => {
    if (found.length === 0) return setNotice('No speech was found in this file.');
    setNotice(null);
    studio.setValues({ [field.key]: captionOf(found), words: found });
  });
  const { run, running } = transcription;

  // A key removed in another tab takes the Google engine with it.
  useEffect(() => {
    if (!keys.google && engine === 'google') setEngine('offline');
  }, [keys.google, engine]);

  const editText = (next: string) => {
    if (words) {
      setNotice('The word times were dropped because the caption text was edited. Transcribe again to get them back.');
      studio.setValues({ [field.key]: next, words: undefined });
    } else {
      studio.setValue(field.key, next);
    }
  };

  const keepWords = (edited: TimedWord[]) => studio.setValues({ [field.key]: captionOf(edited), words: edited });
  const editOne = (index: number, next: string) => words && keepWords(editWord(words, index, next));
  // Split only once the box is left: while typing "to the", "to " must stay one word.
  const commitOne = (index: number) => {
    if (!words) return;
    const split = splitWord(words, index);
    if (split !== words) keepWords(split);
  };

  const saveSubtitles = async (format: SubtitleFormat, list: TimedWord[]) => {
    try {
      const path = await VideoService.PickSaveLocation(`captions.${format}`);
      if (!path) return;
      const written = await CaptionService.ExportSubtitles(list, path, format);
      setNotice(`Subtitles saved to ${written}`);
    } catch (error) {
      setNotice((error as Error).message);
    }
  };

  return (
    <div className="field caption-field">
      <div className="caption-field__head">
        <label className="field__label" htmlFor={id}>
          {field.label}
        </label>
        <button
          type="button"
          className="button button--small"
          disabled={!media || running}
          title={media ? undefined : 'Add a video or an audio file first'}
          onClick={() => media && transcription.start(media, engine)}
        >
          Transcribe
        </button>
      </div>
      <textarea id={id} className="text-input" rows={3} value={text} onChange={(e) => editText(e.target.value)} />
      {field.hint && <p className="field__hint">{field.hint}</p>}
      <div className="choice-row" role="group" aria-label="Transcription engine">
        {ENGINES.filter((e) => e.key === 'offline' || keys.google).map((e) => (
          <button
            key={e.key}
            type="button"
            className={engine === e.key ? 'choice choice--active' : 'choice'}
            aria-pressed={engine === e.key}
            disabled={running}
            onClick={() => setEngine(e.key)}
          >
            {e.label}
          </button>
        ))}
      </div>
      <p className="field__hint">Offline transcription understands English only.</p>
      {run.state === 'running' && (
        <div className="caption-field__progress">
          <div className="progress">
            <div
              className="progress__track"
              role="progressbar"
              aria-label="Transcription progress"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(run.progress.percent)}
            >
              <div className="progress__fill" style={{ width: `${run.progress.percent}%` }} />
            </div>
            <span className="progress__value mono">{Math.round(run.progress.percent)}%</span>
          </div>
          <span className="field__hint">{run.progress.stage}</span>
          <button type="button" className="button button--small" onClick={transcription.cancel}>
            Cancel
          </button>
        </div>
      )}
      {run.state === 'error' && (
        <p className="caption-field__error" role="alert">
          {run.message}
        </p>
      )}
      {notice && (
        <p className="field__hint" role="status">
          {notice}
        </p>
      )}
      {words && (
        <>
          <ol className="caption-words" aria-label="Timed words">
            {words.map((w, i) => (
              <li key={i} className="caption-words__row">
                <span className="mono caption-words__time">{clock(w.start)}</span>
                <input
                  className="text-input"
                  type="text"
                  aria-label={`Word ${i + 1}`}
                  value={w.text}
                  onChange={(e) => editOne(i, e.target.value)}
                  onBlur={() => commitOne(i)}
                />
              </li>
            ))}
          </ol>
          <div className="caption-field__head">
            <button type="button" className="button button--small" onClick={() => saveSubtitles('srt', words)}>
              Save subtitles (SRT)
            </button>
            <button type="button" className="button button--small" onClick={() => saveSubtitles('vtt', words)}>
              Save subtitles (VTT)
            </button>
          </div>
        </>
      )}
    </div>
  );
}
