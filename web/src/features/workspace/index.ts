export * from './layout';
export { useWorkspaceLayout, useAppMode, setAppMode, saveWorkspace, setEditing, applyFrameLayout } from './store';
export { WorkspaceGrid, EditLayoutButton, type WidgetRenderers } from './WorkspaceGrid';
