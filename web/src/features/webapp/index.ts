export { WebAppStatus } from './WebAppStatus';
export { DeviceStorage } from './DeviceStorage';
export { isDesktopHost, isStandalone, isAppleMobile } from './environment';
export { readStorageInfo, requestPersistentStorage, formatMegabytes, type StorageInfo } from './storage';
