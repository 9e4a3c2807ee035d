import { AI_PICTURE_ACCEPT, chooserFilter } from '../lib/media';
import { VideoService } from './video';

// The file chooser for every picture the AI studio takes: a source image or a reference.
export const pickImage = () => VideoService.PickFile('Select Image', chooserFilter('Images', AI_PICTURE_ACCEPT));
