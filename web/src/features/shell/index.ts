export { Shell, routeIcons, type ShellProps } from './Shell';
export * from './routes';
export { hotkeyAction } from './hotkeys';
