// Places of the frame that later features fill: the command palette, the question assistant and
// quick capture. Until a feature is registered here, its trigger, hotkey and shortcut-help row stay
// hidden, so the frame never shows a control that does nothing.
import type { ComponentType, ReactNode } from 'react';
import { QuickCaptureProvider, useQuickCapture } from '@/features/capture/QuickCapture';
import { LazyCommandPalette } from '@/features/palette';
import { LazyAskAssistant } from '@/features/ask';

export interface OverlayProps { open: boolean; onClose: () => void }

export interface QuickCaptureSlot {
  /** Wraps the whole frame, so that the top bar, the palette and every page can open quick capture. */
  Provider: ComponentType<{ children: ReactNode }>;
  /** Read inside the provider: opens the quick-capture dialog. */
  useOpen: () => () => void;
}

export interface ShellOverlays {
  CommandPalette?: ComponentType<OverlayProps>;
  /** Mounted only while the plan is ready. */
  AskAssistant?: ComponentType<OverlayProps>;
  quickCapture?: QuickCaptureSlot;
}

export const shellOverlays: ShellOverlays = {
  CommandPalette: LazyCommandPalette,
  AskAssistant: LazyAskAssistant,
  quickCapture: { Provider: QuickCaptureProvider, useOpen: useQuickCapture },
};
