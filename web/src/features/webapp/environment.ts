// Where the front end runs: inside the desktop app, as an installed home-screen app, on an Apple
// mobile device. Each test reads the browser defensively and answers false where it cannot tell.
import { hasNativeBridge } from '@/platform';

/** The host name the desktop app serves its pages from (app://main). */
export const desktopHostName = 'main';

export function isDesktopHost(): boolean {
  if (hasNativeBridge()) return true;
  try {
    return typeof location !== 'undefined' && location.hostname === desktopHostName;
  } catch {
    return false;
  }
}

export function isStandalone(): boolean {
  try {
    if (typeof window.matchMedia === 'function' && window.matchMedia('(display-mode: standalone)').matches) return true;
    return (navigator as Navigator & { standalone?: boolean }).standalone === true;
  } catch {
    return false;
  }
}

/** iPad, iPhone or iPod, also an iPad that reports itself as a Mac with touch. */
export function isAppleMobile(userAgent: string, platform: string, maxTouchPoints: number): boolean {
  return /iPad|iPhone|iPod/.test(userAgent) || (platform === 'MacIntel' && maxTouchPoints > 1);
}
