export * from './themes';
export { isMotionOff, setMotionOff, useMotionAllowed, motionStorageKey, motionChangeEvent } from './motion';
export { LaunchReveal } from './LaunchReveal';
export { RouteError } from './RouteError';
