// Request bodies for the fake servers: the whole body as one buffer, refused with status 413 once
// it grows past `limitBytes` (the connection is then dropped).
export const readBody = (req, limitBytes) => new Promise((resolve, reject) => {
  const chunks = [];
  let size = 0;
  req.on('data', (chunk) => {
    size += chunk.length;
    if (size > limitBytes) {
      reject(Object.assign(new Error('too large'), { status: 413 }));
      req.destroy();
      return;
    }
    chunks.push(chunk);
  });
  req.on('end', () => resolve(Buffer.concat(chunks)));
  req.on('error', reject);
});
