// StaffController: the members of the active community (administrators only).

import { boundObject, type SuccessAnswer } from './define';

export interface StaffMember {
  name: string;
  email: string;
  role: string;
  status: string;
}

export interface StaffEmailRequest {
  email: string;
}

const bound = boundObject('StaffController');

export const StaffController = {
  ListStaff: bound.signedIn<void, { staff?: StaffMember[] }>('ListStaff'),
  CreateStaff: bound.signedIn<{ name: string; email: string; role: string }, StaffMember>('CreateStaff'),
  ChangeStaffRole: bound.signedIn<{ email: string; newRole: string }, SuccessAnswer>('ChangeStaffRole'),
  DeactivateStaff: bound.signedIn<StaffEmailRequest, SuccessAnswer>('DeactivateStaff'),
  DeleteStaff: bound.signedIn<StaffEmailRequest, SuccessAnswer>('DeleteStaff'),
  ResetStaffPassword: bound.signedIn<StaffEmailRequest, SuccessAnswer>('ResetStaffPassword'),
};
