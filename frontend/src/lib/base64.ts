// The contents of a dropped file as standard base64, without the data-address prefix.
export function readAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = String(reader.result);
      resolve(text.slice(text.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('failed to read the dropped file'));
    reader.readAsDataURL(file);
  });
}
