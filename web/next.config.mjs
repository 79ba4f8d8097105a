/** @type {import('next').NextConfig} */
const nextConfig = {
  output: 'export',
  trailingSlash: true,
  images: { unoptimized: true },
  reactStrictMode: true,
  poweredByHeader: false,
  // A second export (the browser tests' build with cloud settings) goes to a folder of its own.
  distDir: process.env.VN_NEXT_DIST_DIR || '.next',
};

export default nextConfig;
