// Puts a colour JPEG and its alpha JPEG together into one PNG, as a PTX
// texture keeps them apart: the alpha image's red channel becomes the
// picture's alpha, stretched to the colour image's size when the two differ.
// Done once per image, on a canvas of the page.

async function bitmapOf(jpeg: Uint8Array<ArrayBuffer>): Promise<ImageBitmap> {
  return createImageBitmap(new Blob([jpeg], { type: 'image/jpeg' }));
}

function canvasOf(width: number, height: number): OffscreenCanvas {
  return new OffscreenCanvas(width, height);
}

function pixelsOf(bitmap: ImageBitmap, width: number, height: number): ImageData {
  const context = canvasOf(width, height).getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('OSD image: no 2D canvas');
  context.drawImage(bitmap, 0, 0, width, height);
  return context.getImageData(0, 0, width, height);
}

export async function composeAlphaPng(color: Uint8Array<ArrayBuffer>, alpha: Uint8Array<ArrayBuffer>): Promise<Blob> {
  const [colorBitmap, alphaBitmap] = await Promise.all([bitmapOf(color), bitmapOf(alpha)]);
  try {
    const { width, height } = colorBitmap;
    const picture = pixelsOf(colorBitmap, width, height);
    const mask = pixelsOf(alphaBitmap, width, height);
    for (let i = 3; i < picture.data.length; i += 4) picture.data[i] = mask.data[i - 3]!;
    const canvas = canvasOf(width, height);
    const context = canvas.getContext('2d');
    if (!context) throw new Error('OSD image: no 2D canvas');
    context.putImageData(picture, 0, 0);
    return await canvas.convertToBlob({ type: 'image/png' });
  } finally {
    colorBitmap.close();
    alphaBitmap.close();
  }
}

export const browserAlphaComposer = {
  composeUrl: async (color: Uint8Array<ArrayBuffer>, alpha: Uint8Array<ArrayBuffer>) =>
    URL.createObjectURL(await composeAlphaPng(color, alpha)),
};
