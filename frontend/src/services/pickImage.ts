import { chooserFilter, IMAGE_ACCEPT } from '../lib/media';
import { VideoService } from './video';

// The file chooser for every picture the AI studio takes: a source image or a reference.
export const pickImage = () => VideoService.PickFile('Select Image', chooserFilter('Images', IMAGE_ACCEPT));
