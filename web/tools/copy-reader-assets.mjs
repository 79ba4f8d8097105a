// Copies the PDF and text-recognition libraries, their workers, the engine cores and the German
// model from node_modules into the static export, so the readers never load anything from elsewhere.
// Run after `next build`; the paths are the ones the readers import (src/features/readers/runtime.ts).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const modules = path.join(web, 'node_modules');
const out = path.resolve(process.argv[2] ?? path.join(web, 'out'));

const readerAssets = [
  ['pdfjs-dist/build/pdf.min.mjs', 'pdf.min.mjs'],
  ['pdfjs-dist/build/pdf.worker.min.mjs', 'pdf.worker.min.mjs'],
  ['tesseract.js/dist/tesseract.esm.min.js', 'ocr/tesseract.esm.min.js'],
  ['tesseract.js/dist/worker.min.js', 'ocr/worker.min.js'],
  // LSTM-only engine builds: plain, SIMD and relaxed SIMD; the library picks the one the processor runs.
  ['tesseract.js-core/tesseract-core-lstm.wasm.js', 'ocr/tesseract-core-lstm.wasm.js'],
  ['tesseract.js-core/tesseract-core-simd-lstm.wasm.js', 'ocr/tesseract-core-simd-lstm.wasm.js'],
  ['tesseract.js-core/tesseract-core-relaxedsimd-lstm.wasm.js', 'ocr/tesseract-core-relaxedsimd-lstm.wasm.js'],
  ['@tesseract.js-data/deu/4.0.0_best_int/deu.traineddata.gz', 'ocr/deu.traineddata.gz'],
];

if (!fs.existsSync(path.join(out, 'index.html'))) {
  console.error(`copy-reader-assets: no export in ${out}`);
  process.exit(1);
}
for (const [from, to] of readerAssets) {
  const target = path.join(out, to);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.copyFileSync(path.join(modules, from), target);
}
