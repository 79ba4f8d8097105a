// The features that fill the frame's places in this application.
import type { ShellOverlays } from '@/components/overlays';
import { QuickCaptureProvider, useQuickCapture } from '@/features/capture/QuickCapture';
import { LazyCommandPalette } from '@/features/palette';
import { LazyAskAssistant } from '@/features/ask';

export const shellOverlays: ShellOverlays = {
  CommandPalette: LazyCommandPalette,
  AskAssistant: LazyAskAssistant,
  quickCapture: { Provider: QuickCaptureProvider, useOpen: useQuickCapture },
};
