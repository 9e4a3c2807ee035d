/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_FFMPEG_SOURCE_ARCHIVE: string;
}
