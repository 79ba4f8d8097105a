// The contract between the frame and the features that fill its places: the command palette, the
// question assistant and quick capture. The frame reads these types; the features implement them;
// the application puts the two together.
import type { ComponentType, ReactNode } from 'react';

export interface OverlayProps { open: boolean; onClose: () => void }

export interface QuickCaptureSlot {
  /** Wraps the whole frame, so that the top bar, the palette and every page can open quick capture. */
  Provider: ComponentType<{ children: ReactNode }>;
  /** Read inside the provider: opens the quick-capture dialog. */
  useOpen: () => () => void;
}

/** Until a feature is given here, its trigger, hotkey and shortcut-help row stay hidden. */
export interface ShellOverlays {
  CommandPalette?: ComponentType<OverlayProps>;
  /** Mounted only while the plan is ready. */
  AskAssistant?: ComponentType<OverlayProps>;
  quickCapture?: QuickCaptureSlot;
}
