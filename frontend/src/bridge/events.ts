// Every event the backend sends, by name, with its payload as it arrives: a field may be
// missing (or the payload null), and each reader completes what it uses.

export type VideoProgressEvent = { percent?: number; currentTime?: number; totalTime?: number; done?: boolean } | null;
export type TemplateProgressEvent = { stage?: string; progress?: number; rendered?: number; total?: number } | null;
export type DownloadProgressEvent = { percent?: number; downloaded?: number; total?: number } | null;
// The element the file was dropped on is named by its attributes (its drop identifier).
export type FilesDroppedEvent = { files?: string[] | null; details?: { attributes?: Record<string, string> } | null } | null;

// A generation's progress: Google and Runway send `status`, Omni `message` as well; `job`
// names the call it belongs to (the job its options named).
export type GenerationProgressEvent = { status?: string; message?: string; percent?: number; done?: boolean; job?: string } | null;
export type GenerationErrorEvent = { message?: string; job?: string } | null;
export type CaptionProgressEvent = { percent?: number; stage?: string } | null;

export type BridgeEventMap = {
  'video:progress': VideoProgressEvent;
  'template:progress': TemplateProgressEvent;
  'template:done': { output?: string } | null;
  'template:error': { message?: string } | null;
  // Anything at all: `toStatus` decides what counts as a status.
  'ffmpeg:status': unknown;
  'ffmpeg:download-progress': DownloadProgressEvent;
  'files-dropped': FilesDroppedEvent;
  'genai:progress': GenerationProgressEvent;
  'genai:error': GenerationErrorEvent;
  'runway:progress': GenerationProgressEvent;
  'omni:progress': GenerationProgressEvent;
  'omni:error': GenerationErrorEvent;
  'captions:progress': CaptionProgressEvent;
  'omni:turn-complete': { conversationId?: string; turnIndex?: number; resultPath?: string } | null;
};

export type BridgeEvent = keyof BridgeEventMap;
