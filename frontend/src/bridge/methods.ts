// Written by tools/bridgegen from the backend's own declarations: the payload records and
// events in src/core/page_events.h, and each service's pageMethods(). Do not edit: the
// build fails while this differs from what the backend declares, and
// `ninja -C build bridge-api` writes it again.

import { bridge } from './client';

export type VideoProgress = {
  percent: number;
  currentTime?: number;
  totalTime?: number;
  done: boolean;
};
export type TemplateProgress = {
  stage: string;
  progress: number;
  rendered: number;
  total: number;
};
export type TemplateDone = {
  output: string;
};
export type ErrorMessage = {
  message: string;
};
export type FFmpegStatus = {
  available: boolean;
  ffmpegPath: string;
  ffprobePath: string;
  state: string;
  phase: string;
  message: string;
  percent: number;
  error: string;
  searched: string[] | null;
  warnings: string[] | null;
};
export type DownloadProgress = {
  percent: number;
  downloaded: number;
  total: number;
};
export type DropTarget = {
  x: number;
  y: number;
  id: string;
  classList: string[];
  attributes?: Record<string, string>;
};
export type FilesDropped = {
  files: string[];
  details: DropTarget | null;
};
export type GenerationProgress = {
  status: string;
  percent: number;
  done: boolean;
  job?: string;
};
export type GenerationError = {
  message: string;
  code: string;
  job?: string;
};
export type OmniProgress = {
  conversationId: string;
  phase: string;
  percent: number;
  message: string;
  status: string;
  done: boolean;
  job?: string;
};
export type OmniError = {
  conversationId: string;
  message: string;
  job?: string;
};
export type OmniTurnComplete = {
  conversationId: string;
  turnIndex: number;
  resultPath: string;
};
export type CaptionProgress = {
  percent: number;
  stage: string;
};
export type MediaInfo = {
  duration: number;
  width: number;
  height: number;
  hasAudio: boolean;
  hasVideo: boolean;
  format: string;
  audioOnly: boolean;
};
export type ScrubStrip = {
  path: string;
  count: number;
  interval: number;
  columns: number;
  rows: number;
};
export type ImageVideoOpts = {
  imagePath: string;
  audioPath: string;
  outputPath: string;
  audioStart: number;
  audioEnd: number;
  cropX: number;
  cropY: number;
  cropW: number;
  cropH: number;
  outputWidth: number;
  outputHeight: number;
  volume: number;
  quality: string;
};
export type ReplaceAudioOpts = {
  videoPath: string;
  audioPath: string;
  outputPath: string;
  audioStart: number;
  audioEnd: number;
  videoStart: number;
  videoEnd: number;
  cropX: number;
  cropY: number;
  cropW: number;
  cropH: number;
  outputWidth: number;
  outputHeight: number;
  volume: number;
  quality: string;
};
export type OmniSettings = {
  defaultAspectRatio: string;
  defaultDuration: number;
  avatarEnabled: boolean;
  avatarRefImagePath: string;
  avatarRefAudioPath: string;
};
export type Preferences = {
  lastExportDir: string;
  defaultQuality: string;
  defaultVolume: number;
  recentFiles: string[] | null;
  windowWidth: number;
  windowHeight: number;
  googleApiKey?: string;
  runwayApiKey?: string;
  omni: OmniSettings;
  renderOutputDir?: string;
};
export type ImageGenOpts = {
  model: string;
  aspectRatio: string;
  numResults: number;
  negativePrompt: string;
  outputFormat: string;
  job: string;
};
export type GenAIResult = {
  filePath: string;
  mimeType: string;
};
export type ImageModel = {
  id: string;
  name: string;
  description: string;
  maxResults: number;
  aspectRatios: string[];
  supportsEdit: boolean;
  supportsImage: boolean;
};
export type VideoGenOpts = {
  aspectRatio: string;
  duration: number;
  model: string;
  job: string;
};
export type VideoModel = {
  id: string;
  name: string;
  description: string;
  aspectRatios: string[];
  durations: number[];
};
export type OmniReference = {
  kind: string;
  filePath?: string;
  text?: string;
};
export type OmniGenerateRequest = {
  prompt: string;
  references: OmniReference[];
  durationSec: number;
  aspectRatio: string;
  negativePrompt: string;
  useAvatar: boolean;
  conversationId: string;
  job: string;
};
export type OmniGenerateResult = {
  conversationId: string;
  turnIndex: number;
  filePath: string;
  mimeType: string;
};
export type OmniEditTurn = {
  conversationId: string;
  instruction: string;
  job: string;
};
export type OmniConversationTurn = {
  index: number;
  prompt: string;
  resultPath: string;
  createdAt: number;
};
export type OmniConversation = {
  id: string;
  createdAt: number;
  prompt: string;
  aspectRatio: string;
  durationSec: number;
  references: OmniReference[] | null;
  turns: OmniConversationTurn[] | null;
};
export type RunwayImageModel = {
  id: string;
  name: string;
  creditsPerGen: number;
  ratios: string[];
};
export type RunwayImageOpts = {
  model: string;
  promptText: string;
  ratio: string;
  seed: number;
  referenceImagePath: string;
  job: string;
};
export type RunwayGenerateOpts = {
  model: string;
  promptText: string;
  imagePath: string;
  ratio: string;
  duration: number;
  seed: number;
  job: string;
};
export type RunwayVideoRefineOpts = {
  videoPath: string;
  promptText: string;
  referenceImagePath: string;
  seed: number;
  job: string;
};
export type TemplateMeta = {
  id: string;
  label: string;
  description: string;
};
export type TimedWord = {
  text: string;
  start: number;
  end: number;
};
export type StartupState = {
  active: boolean;
};
export type OpenedFiles = {
  image: string;
  audio: string;
  video: string;
  ignored: string[];
  notMedia: string[];
};

export type BridgeEventMap = {
  'video:progress': VideoProgress;
  'template:progress': TemplateProgress;
  'template:done': TemplateDone;
  'template:error': ErrorMessage;
  'ffmpeg:status': FFmpegStatus;
  'ffmpeg:download-progress': DownloadProgress;
  'files-dropped': FilesDropped;
  'genai:progress': GenerationProgress;
  'genai:error': GenerationError;
  'runway:progress': GenerationProgress;
  'omni:progress': OmniProgress;
  'omni:error': OmniError;
  'omni:turn-complete': OmniTurnComplete;
  'captions:progress': CaptionProgress;
};

export const backend = {
  FFmpegService: {
    GetStatus: () => bridge().call<FFmpegStatus>('FFmpegService', 'GetStatus'),
    Redetect: () => bridge().call<null>('FFmpegService', 'Redetect'),
    DownloadFFmpeg: () => bridge().call<null>('FFmpegService', 'DownloadFFmpeg'),
  },
  VideoService: {
    GetMediaInfo: (arg1: string) => bridge().call<MediaInfo>('VideoService', 'GetMediaInfo', arg1),
    GenerateWaveformData: (arg1: string, arg2: number) => bridge().call<number[]>('VideoService', 'GenerateWaveformData', arg1, arg2),
    GenerateVideoWaveformData: (arg1: string, arg2: number) => bridge().call<number[]>('VideoService', 'GenerateVideoWaveformData', arg1, arg2),
    GetVideoThumbnail: (arg1: string, arg2: number) => bridge().call<string>('VideoService', 'GetVideoThumbnail', arg1, arg2),
    GetVideoScrubStrip: (arg1: string) => bridge().call<ScrubStrip>('VideoService', 'GetVideoScrubStrip', arg1),
    MakeVideoFromImage: (arg1: ImageVideoOpts) => bridge().call<string>('VideoService', 'MakeVideoFromImage', arg1),
    ReplaceVideoAudio: (arg1: ReplaceAudioOpts) => bridge().call<string>('VideoService', 'ReplaceVideoAudio', arg1),
    GetMediaURL: (arg1: string) => bridge().call<string>('VideoService', 'GetMediaURL', arg1),
    GetFileDataURL: (arg1: string) => bridge().call<string>('VideoService', 'GetFileDataURL', arg1),
    PickFile: (arg1: string, arg2: string) => bridge().call<string>('VideoService', 'PickFile', arg1, arg2),
    PickSaveLocation: (arg1: string) => bridge().call<string>('VideoService', 'PickSaveLocation', arg1),
    SaveCopy: (arg1: string) => bridge().call<string>('VideoService', 'SaveCopy', arg1),
    SaveDroppedFile: (arg1: string, arg2: string) => bridge().call<string>('VideoService', 'SaveDroppedFile', arg1, arg2),
    OpenInFileManager: (arg1: string) => bridge().call<null>('VideoService', 'OpenInFileManager', arg1),
    CancelJob: () => bridge().call<null>('VideoService', 'CancelJob'),
  },
  PreferencesService: {
    SetAPIKey: (arg1: string) => bridge().call<null>('PreferencesService', 'SetAPIKey', arg1),
    HasAPIKey: () => bridge().call<boolean>('PreferencesService', 'HasAPIKey'),
    SetRunwayAPIKey: (arg1: string) => bridge().call<null>('PreferencesService', 'SetRunwayAPIKey', arg1),
    HasRunwayAPIKey: () => bridge().call<boolean>('PreferencesService', 'HasRunwayAPIKey'),
    GetOmniSettings: () => bridge().call<OmniSettings>('PreferencesService', 'GetOmniSettings'),
    SetOmniSettings: (arg1: OmniSettings) => bridge().call<null>('PreferencesService', 'SetOmniSettings', arg1),
    GetVersion: () => bridge().call<string>('PreferencesService', 'GetVersion'),
    GetPreferences: () => bridge().call<Preferences>('PreferencesService', 'GetPreferences'),
    SavePreferences: (arg1: Preferences) => bridge().call<null>('PreferencesService', 'SavePreferences', arg1),
    AddRecentFile: (arg1: string) => bridge().call<null>('PreferencesService', 'AddRecentFile', arg1),
  },
  GenAIService: {
    CancelGeneration: (arg1: string) => bridge().call<null>('GenAIService', 'CancelGeneration', arg1),
    GenerateImage: (arg1: string, arg2: ImageGenOpts) => bridge().call<GenAIResult[]>('GenAIService', 'GenerateImage', arg1, arg2),
    EditImage: (arg1: string, arg2: string, arg3: string, arg4: ImageGenOpts) => bridge().call<GenAIResult[]>('GenAIService', 'EditImage', arg1, arg2, arg3, arg4),
    GenerateImageVariation: (arg1: string, arg2: string, arg3: ImageGenOpts) => bridge().call<GenAIResult[]>('GenAIService', 'GenerateImageVariation', arg1, arg2, arg3),
    GetAvailableImageModels: () => bridge().call<ImageModel[]>('GenAIService', 'GetAvailableImageModels'),
    GenerateVideoFromText: (arg1: string, arg2: VideoGenOpts) => bridge().call<string>('GenAIService', 'GenerateVideoFromText', arg1, arg2),
    GenerateVideoFromImage: (arg1: string, arg2: string, arg3: VideoGenOpts) => bridge().call<string>('GenAIService', 'GenerateVideoFromImage', arg1, arg2, arg3),
    GetAvailableVideoModels: () => bridge().call<VideoModel[]>('GenAIService', 'GetAvailableVideoModels'),
    GenerateOmniVideo: (arg1: OmniGenerateRequest) => bridge().call<OmniGenerateResult>('GenAIService', 'GenerateOmniVideo', arg1),
    EditOmniVideo: (arg1: OmniEditTurn) => bridge().call<OmniGenerateResult>('GenAIService', 'EditOmniVideo', arg1),
    ListOmniConversations: () => bridge().call<OmniConversation[]>('GenAIService', 'ListOmniConversations'),
    DeleteOmniConversation: (arg1: string) => bridge().call<null>('GenAIService', 'DeleteOmniConversation', arg1),
  },
  RunwayService: {
    GetAvailableModels: () => bridge().call<unknown[]>('RunwayService', 'GetAvailableModels'),
    GetAvailableImageModels: () => bridge().call<RunwayImageModel[]>('RunwayService', 'GetAvailableImageModels'),
    ValidateAPIKey: (arg1: string) => bridge().call<boolean>('RunwayService', 'ValidateAPIKey', arg1),
    GetCreditBalance: () => bridge().call<number>('RunwayService', 'GetCreditBalance'),
    CancelGeneration: (arg1: string) => bridge().call<null>('RunwayService', 'CancelGeneration', arg1),
    GenerateImage: (arg1: RunwayImageOpts) => bridge().call<string>('RunwayService', 'GenerateImage', arg1),
    GenerateVideo: (arg1: RunwayGenerateOpts) => bridge().call<string>('RunwayService', 'GenerateVideo', arg1),
    GenerateVideoRefinement: (arg1: RunwayVideoRefineOpts) => bridge().call<string>('RunwayService', 'GenerateVideoRefinement', arg1),
  },
  UpdaterService: {
    GetCurrentVersion: () => bridge().call<string>('UpdaterService', 'GetCurrentVersion'),
    GetState: () => bridge().call<string>('UpdaterService', 'GetState'),
    GetUpdateInfo: () => bridge().call<unknown>('UpdaterService', 'GetUpdateInfo'),
    GetLastError: () => bridge().call<string>('UpdaterService', 'GetLastError'),
    CheckForUpdate: () => bridge().call<unknown>('UpdaterService', 'CheckForUpdate'),
    DownloadAndApply: () => bridge().call<null>('UpdaterService', 'DownloadAndApply'),
  },
  TemplateService: {
    ListTemplates: () => bridge().call<TemplateMeta[]>('TemplateService', 'ListTemplates'),
    Render: (arg1: unknown) => bridge().call<string>('TemplateService', 'Render', arg1),
    Cancel: () => bridge().call<null>('TemplateService', 'Cancel'),
    OpenOutputDir: () => bridge().call<null>('TemplateService', 'OpenOutputDir'),
    GetOutputDir: () => bridge().call<string>('TemplateService', 'GetOutputDir'),
    ChooseOutputDir: () => bridge().call<string>('TemplateService', 'ChooseOutputDir'),
    RenderPreviewFrame: (arg1: unknown, arg2: number) => bridge().call<string>('TemplateService', 'RenderPreviewFrame', arg1, arg2),
  },
  CaptionService: {
    Transcribe: (arg1: string, arg2: string) => bridge().call<TimedWord[]>('CaptionService', 'Transcribe', arg1, arg2),
    Cancel: () => bridge().call<null>('CaptionService', 'Cancel'),
    ExportSubtitles: (arg1: TimedWord[], arg2: string, arg3: string) => bridge().call<string>('CaptionService', 'ExportSubtitles', arg1, arg2, arg3),
  },
  DemoService: {
    GetState: () => bridge().call<StartupState>('DemoService', 'GetState'),
    MarkUIReady: (arg1: string[]) => bridge().call<null>('DemoService', 'MarkUIReady', arg1),
  },
  LaunchService: {
    TakeOpenedFiles: () => bridge().call<OpenedFiles>('LaunchService', 'TakeOpenedFiles'),
  },
  PackageSmokeService: {
    Ready: () => bridge().call<null>('PackageSmokeService', 'Ready'),
  },
};
