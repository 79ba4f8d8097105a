export * from './schema';
export * from './factories';
